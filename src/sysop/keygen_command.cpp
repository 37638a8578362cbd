// meridane-sysop keygen: a key pair for sealed card numbers.
#include "order_rules/card_seal.h"
#include "sysop/seal_keys.h"
#include "sysop/subcommands.h"

namespace meridane {
namespace {

constexpr std::string_view kHelp =
    "usage: meridane-sysop keygen FILE\n"
    "\n"
    "Writes a key pair for sealed card numbers: the secret key to FILE (mode 0600)\n"
    "and the public key to FILE.pub. Give the door the public key in its environment,\n"
    "MERIDANE_SEAL_KEY=FILE.pub: it then writes no full card number anywhere, only\n"
    "the masked number and a copy sealed for that key. Keep the secret key away from\n"
    "the nodes; 'meridane-sysop pending --card --key FILE' opens the sealed copies.\n"
    "Existing files are never overwritten (orders sealed for an old key need it).\n";

}  // namespace

// Checks both names, makes the pair in memory, then writes the secret key's file and after it the
// public one. The locations are printed only when both files are written, so a run that fails
// names no pair as ready.
int RunKeygen(const std::vector<std::string>& args, const SysopSeams& seams) {
  KnownOptions known;
  AddNodeOptions(known);
  const CommandLine line = ParseCommandLine(args, known);
  if (const std::optional<int> status = ProblemOrHelp(line, seams, "keygen", kHelp)) return *status;
  if (line.words.size() != 1) return UsageProblem(seams, "keygen", "give the secret key's file");
  const DosFiles files(seams.workingDirectory, seams.environment);
  const std::string secretName = line.words[0];
  const std::string publicName = secretName + ".pub";
  // Both names are looked at before a key is made, so an existing FILE.pub ends the run before
  // FILE is created.
  for (const std::string& name : {secretName, publicName}) {
    if (files.Exists(name)) {
      return Fail(seams, files.Resolve(name) + " is there already; nothing written");
    }
  }
  SealKeyPair pair = MakeSealKeyPair();
  // An empty secret key is how a failed draw shows; it is caught before either file is written.
  if (pair.secretKey.empty()) return Fail(seams, "the system's random source cannot be read");
  if (const int error =
          files.CreateOwnerOnlyFile(secretName, KeyFileText(kSecretKeyKind, pair.secretKey))) {
    return FileFail(seams, files, files.Resolve(secretName), error);
  }
  if (const int error =
          files.ReplaceFile(publicName, KeyFileText(kPublicKeyKind, pair.publicKey), false)) {
    const int failed = FileFail(seams, files, files.Resolve(publicName), error);
    // The secret key's file is taken away again when its public half cannot be written. Left
    // behind, it would make the next run with the same name stop at the check above, though no
    // usable pair was made. The status returned is that of the failed write.
    files.RemoveFile(secretName);
    return failed;
  }
  seams.out << "secret key: " << files.Resolve(secretName) << " (keep it from the nodes)\n"
            << "public key: " << files.Resolve(publicName) << " (MERIDANE_SEAL_KEY=)\n";
  return kSysopDone;
}

}  // namespace meridane
