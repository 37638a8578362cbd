// meridane-sysop unseal: a file the door kept aside while card numbers were
// sealed (a stale request, a reply no entry had copied), opened with the
// secret key.
#include "order_rules/card_seal.h"
#include "sysop/seal_keys.h"
#include "sysop/subcommands.h"

namespace meridane {
namespace {

constexpr std::string_view kHelp =
    "usage: meridane-sysop unseal FILE --key SECRET\n"
    "\n"
    "Prints a file the door kept aside while card numbers were sealed\n"
    "(MERIDANE_SEAL_KEY) as it was before the door masked it: a request left by an\n"
    "earlier order (REQUEST.DAT.STALE-...) or a reply no entry had copied\n"
    "(REPLY.DAT.ORPHAN-...). SECRET is the secret key of 'meridane-sysop keygen'.\n"
    "The file is only read.\n";

// The sealed copy's text in a kept file: what follows kSealedCopyLabel at the
// start of a line, up to the line's end.
std::string_view SealedCopyIn(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\n', at);
    std::string_view line = bytes.substr(at, end == std::string_view::npos ? end : end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(kSealedCopyLabel)) return line.substr(kSealedCopyLabel.size());
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return {};
}

}  // namespace

int RunUnseal(const std::vector<std::string>& args, const SysopSeams& seams) {
  KnownOptions known;
  known.withValue = {"--key"};
  AddNodeOptions(known);
  const CommandLine line = ParseCommandLine(args, known);
  if (const std::optional<int> status = ProblemOrHelp(line, seams, "unseal", kHelp)) return *status;
  if (line.words.size() != 1) return UsageProblem(seams, "unseal", "give the kept file");
  if (!line.Has("--key")) return UsageProblem(seams, "unseal", "give the secret key with --key");
  int status = kSysopFailed;
  const std::optional<std::string> key = ReadSecretKey(seams, line.Value("--key"), &status);
  if (!key) return status;

  const DosFiles here(seams.workingDirectory, seams.environment);
  const std::string& name = line.words[0];
  const std::string shown = here.Resolve(name);
  if (!here.Exists(name)) return Fail(seams, "no file " + shown);
  const ReadResult read = here.ReadFile(name, 1 << 20);
  if (read.error != 0) return FileFail(seams, here, shown, read.error);
  const std::string_view sealed = SealedCopyIn(read.bytes);
  if (sealed.empty()) return Fail(seams, shown + " holds no sealed copy");
  const std::optional<std::string> opened = OpenSealedCardNumber(*key, sealed);
  if (!opened) {
    return Fail(seams, shown +
                           ": the key does not open its sealed copy: it is not the secret key of "
                           "the public key the door was given");
  }
  seams.out << *opened;
  return kSysopDone;
}

}  // namespace meridane
