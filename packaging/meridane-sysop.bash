# bash completion for meridane-sysop, installed as
# share/bash-completion/completions/meridane-sysop.
_meridane_sysop() {
  local cur prev command="" i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --node | --config) ((i++)) ;;
      -*) ;;
      *)
        command=${COMP_WORDS[i]}
        break
        ;;
    esac
  done
  case $prev in
    --node)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --config | --key)
      COMPREPLY=($(compgen -f -- "$cur"))
      [[ $prev == --key ]] && COMPREPLY+=($(compgen -W "-" -- "$cur"))
      return
      ;;
    --result)
      COMPREPLY=($(compgen -W "ACCEPTED DECLINED" -- "$cur"))
      return
      ;;
    --state)
      COMPREPLY=($(compgen -W "pending held charged declined authorised refused upgraded recovered" -- "$cur"))
      return
      ;;
    --note | --code | --from | --to | --item) return ;;
  esac
  local options
  case $command in
    "") options="pending charged orders codes keygen unseal --node --config --help --version -V" ;;
    pending) options="--card --key --json --node --config --help" ;;
    orders) options="--from --to --item --state --summary --json --csv --node --config --help" ;;
    charged)
      if [[ $cur != -* ]]; then
        # The ids of the orders still to charge, when the report can be read.
        local args=() ids
        for ((i = 1; i < COMP_CWORD; i++)); do
          case ${COMP_WORDS[i]} in
            --node | --config) args+=("${COMP_WORDS[i]}" "${COMP_WORDS[i + 1]}") ;;
          esac
        done
        ids=$(meridane-sysop "${args[@]}" pending --json 2>/dev/null |
          sed -n 's/^{"id":"\([0-9a-f]*\)".*"held":false.*/\1/p')
        COMPREPLY=($(compgen -W "$ids" -- "$cur"))
        return
      fi
      options="--result --note --node --config --help"
      ;;
    codes)
      if ((COMP_CWORD == i + 1)); then
        options="add list remove --help"
      else
        options="--code --node --config --help"
      fi
      ;;
    keygen) options="--help" ;;
    unseal)
      [[ $cur != -* ]] && COMPREPLY=($(compgen -f -- "$cur")) && return
      options="--key --node --config --help"
      ;;
  esac
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _meridane_sysop meridane-sysop
