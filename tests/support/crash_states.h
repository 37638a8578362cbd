// The states a node's disk may hold after the machine loses power during a
// call, built from what the call asked of the file system (strace -f, every
// process of the call: the door and the authoriser).
//
// The persistence model. Each file has what was last flushed (fsync or
// fdatasync of it) and the writes since; the node directory has the names it
// held when last flushed (fsync of the directory) and the creations,
// renames and removals since. After a crash:
//  - flushed data and flushed names persist;
//  - a write not flushed may be lost, kept, or (the last one of a file) kept
//    in part: cut at a block boundary (4096 bytes) or, for a write within one
//    block, cut half-way (an append cut short);
//  - a creation, rename or removal not followed by a flush of its directory
//    may be lost: the states keep a prefix of them (the order in which they
//    were made) or lose just one of them.
// The states explored at each point are those above one change at a time
// (everything unflushed lost; each file's unflushed writes lost or cut
// alone; each prefix of the unflushed name changes; each name change lost
// alone), not every combination: one reordering at a time finds the faults
// of ordering between files, at a cost linear in the changes.
//
// Against ext4 with data=ordered (the default) the model is stricter where
// ext4 is kind: ext4 writes a file's data before the metadata that names it
// commits, so a renamed-over file is never seen empty or torn, and a journal
// commit (any fsync) persists every name change made before it, in order;
// here a file flush does not carry its name, and a single name change may be
// lost while later ones persist. It is looser in one way: it never shows a
// file grown by an unflushed append whose new bytes are zeros (ext4's
// data=writeback can; data=ordered cannot), it cuts an append only once
// per file, and it keeps every change of mode (chmod) at once.
//
// A new file's mode is what the disk gives it: the mode asked for less the
// umask of the process that made it, so the trust rule judges the states as
// it would judge the disk.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/call_checker.h"
#include "support/door_node.h"

namespace meridane::testing {

inline constexpr std::size_t kCrashBlock = 4096;

// One call of a strace -f -y -x trace: the process, the name, the text
// between the parentheses, and the result (with its -y path).
struct TracedCall {
  int pid = 0;
  std::string name;
  std::string args;
  std::string result;
};

// Splits the top-level arguments of a call (strings and brackets kept whole).
inline std::vector<std::string> SplitArguments(std::string_view args) {
  std::vector<std::string> parts;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const char c = args[i];
    if (quoted) {
      current.push_back(c);
      if (c == '\\' && i + 1 < args.size()) {
        current.push_back(args[++i]);
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '[' || c == '{' || c == '(' || c == '<') ++depth;
    if (c == ']' || c == '}' || c == ')' || c == '>') --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(current);
      current.clear();
      if (i + 1 < args.size() && args[i + 1] == ' ') ++i;
      continue;
    }
    current.push_back(c);
  }
  if (!current.empty() || !parts.empty()) parts.push_back(current);
  return parts;
}

// The bytes of a quoted strace string ("..."), its C escapes undone.
inline std::string Unquote(std::string_view text) {
  std::string bytes;
  const std::size_t open = text.find('"');
  if (open == std::string_view::npos) return bytes;
  for (std::size_t i = open + 1; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      bytes.push_back(text[i]);
      continue;
    }
    const char e = text[++i];
    switch (e) {
      case 'n':
        bytes.push_back('\n');
        break;
      case 'r':
        bytes.push_back('\r');
        break;
      case 't':
        bytes.push_back('\t');
        break;
      case 'v':
        bytes.push_back('\v');
        break;
      case 'f':
        bytes.push_back('\f');
        break;
      case 'x': {
        bytes.push_back(
            static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
        i += 2;
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          std::size_t n = 0;
          int value = 0;
          while (n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7') {
            value = value * 8 + (text[i] - '0');
            ++i;
            ++n;
          }
          --i;
          bytes.push_back(static_cast<char>(value));
        } else {
          bytes.push_back(e);
        }
    }
  }
  return bytes;
}

// The path in a -y descriptor ("3</dir/FILE>"), "" when none.
inline std::string DescriptorPathOf(std::string_view text) {
  const std::size_t open = text.find('<');
  const std::size_t close = text.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return "";
  return std::string(text.substr(open + 1, close - open - 1));
}

inline int DescriptorNumberOf(std::string_view text) {
  return std::atoi(std::string(text).c_str());
}

inline std::vector<TracedCall> ReadForkedTrace(const std::filesystem::path& traceFile) {
  std::vector<TracedCall> calls;
  std::map<int, std::string> unfinished;  // pid: the call's start
  std::istringstream in(ReadFile(traceFile));
  for (std::string line; std::getline(in, line);) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const int pid = std::atoi(line.c_str());
    std::string rest = line.substr(line.find_first_not_of(' ', space));
    if (rest.starts_with("<... ")) {
      const std::size_t resumed = rest.find("resumed>");
      if (resumed == std::string::npos || !unfinished.count(pid)) continue;
      rest = unfinished[pid] + rest.substr(resumed + 8);
      unfinished.erase(pid);
    } else if (const std::size_t cut = rest.find(" <unfinished ...>"); cut != std::string::npos) {
      unfinished[pid] = rest.substr(0, cut);
      continue;
    }
    const std::size_t open = rest.find('(');
    if (open == 0 || open == std::string::npos ||
        rest.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789") != open) {
      continue;
    }
    const std::size_t equals = rest.rfind(") = ");
    if (equals == std::string::npos) continue;
    TracedCall call;
    call.pid = pid;
    call.name = rest.substr(0, open);
    call.args = rest.substr(open + 1, equals - open - 1);
    call.result = rest.substr(equals + 4);
    calls.push_back(std::move(call));
  }
  return calls;
}

// What happened to the node, one change at a time.
struct DiskChange {
  enum Kind { Write, Truncate, FlushFile, Create, Rename, Remove, FlushDirectory, Mode };
  Kind kind = Write;
  std::string name;     // the file (its node name)
  std::string newName;  // Rename: the name it gets
  std::size_t offset = 0;
  std::string bytes;
  unsigned mode = 0644;  // Create, Mode: the file's permission bits (the umask applied)
  int charges = 0;       // charges the authoriser had made by the time of the change
  std::string what;
};

// The umask of this process, which the traced call starts with.
inline unsigned CurrentUmask() {
  std::istringstream status(ReadFile("/proc/self/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Umask:"))
      return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

// The node's changes in a forked trace: only files at the top of `node`.
// `chargesFile` is the authoriser's count of charges beside the node. A
// created file's mode is the one it gets on disk: the one asked for less the
// umask of its process (the trace must hold umask calls; `startUmask` is the
// first process's), changed by a later chmod.
inline std::vector<DiskChange> NodeChanges(const std::vector<TracedCall>& calls,
                                           const std::string& node, const std::string& chargesFile,
                                           unsigned startUmask = CurrentUmask()) {
  struct Description {
    std::string path;
    bool append = false;
    std::size_t offset = 0;
  };
  using Shared = std::shared_ptr<Description>;
  std::map<int, std::map<int, Shared>> descriptors;  // pid: fd: description
  std::map<int, unsigned> umasks;                    // pid: its umask, when not the start's
  const auto umaskOf = [&umasks, startUmask](int pid) {
    const auto it = umasks.find(pid);
    return it == umasks.end() ? startUmask : it->second;
  };
  std::map<std::string, std::size_t> sizes;  // the files' current sizes
  std::vector<DiskChange> changes;
  int charges = 0;
  const auto nodeName = [&node](const std::string& path) -> std::string {
    if (path.size() <= node.size() + 1 || path.compare(0, node.size() + 1, node + "/") != 0)
      return "";
    const std::string name = path.substr(node.size() + 1);
    return name.find('/') == std::string::npos ? name : "";
  };
  const auto inNode = [&](const std::string& dirArgument, const std::string& pathArgument) {
    std::string path = Unquote(pathArgument);
    if (!path.starts_with("/")) {
      const std::string base = dirArgument.starts_with("AT_FDCWD") || dirArgument.empty()
                                   ? node
                                   : DescriptorPathOf(dirArgument);
      path = base + "/" + path;
    }
    if (path.starts_with(node + "/./")) path = node + path.substr(node.size() + 2);
    return nodeName(path);
  };
  const auto add = [&](DiskChange change, const TracedCall& call) {
    change.charges = charges;
    change.what = call.name + "(" + call.args.substr(0, 80) + ")";
    changes.push_back(std::move(change));
  };
  for (const TracedCall& call : calls) {
    const std::vector<std::string> args = SplitArguments(call.args);
    const long result = std::atol(call.result.c_str());
    if (result < 0) continue;
    if (call.name == "clone" || call.name == "clone3" || call.name == "fork" ||
        call.name == "vfork") {
      descriptors[static_cast<int>(result)] = descriptors[call.pid];
      umasks[static_cast<int>(result)] = umaskOf(call.pid);
      continue;
    }
    if (call.name == "umask" && !args.empty()) {
      umasks[call.pid] = static_cast<unsigned>(std::stoul(args[0], nullptr, 8)) & 0777;
      continue;
    }
    if ((call.name == "dup2" || call.name == "dup3" || call.name == "dup" ||
         (call.name == "fcntl" && args.size() > 1 && args[1].starts_with("F_DUPFD"))) &&
        !args.empty()) {
      auto& table = descriptors[call.pid];
      const int from = DescriptorNumberOf(args[0]);
      if (table.count(from)) table[static_cast<int>(result)] = table[from];
      continue;
    }
    if (call.name == "close" && !args.empty()) {
      descriptors[call.pid].erase(DescriptorNumberOf(args[0]));
      continue;
    }
    if (call.name == "openat" && args.size() >= 3) {
      const std::string name = inNode(args[0], args[1]);
      const std::string opened = DescriptorPathOf(call.result);
      auto description = std::make_shared<Description>();
      description->path = opened;
      description->append = args[2].find("O_APPEND") != std::string::npos;
      descriptors[call.pid][static_cast<int>(result)] = description;
      if (opened == chargesFile && args[2].find("O_APPEND") != std::string::npos) ++charges;
      if (name.empty()) continue;
      if (args[2].find("O_CREAT") != std::string::npos && !sizes.count(name)) {
        DiskChange create;
        create.kind = DiskChange::Create;
        create.name = name;
        if (args.size() >= 4) create.mode = static_cast<unsigned>(std::stoul(args[3], nullptr, 8));
        create.mode &= 0777 & ~umaskOf(call.pid);
        sizes[name] = 0;
        add(create, call);
      }
      if (args[2].find("O_TRUNC") != std::string::npos) {
        DiskChange truncate;
        truncate.kind = DiskChange::Truncate;
        truncate.name = name;
        sizes[name] = 0;
        add(truncate, call);
      }
      continue;
    }
    if (args.empty()) continue;
    if ((call.name == "chmod" && args.size() >= 2) ||
        (call.name == "fchmodat" && args.size() >= 3)) {
      const bool at = call.name == "fchmodat";
      const std::string name = at ? inNode(args[0], args[1]) : inNode("", args[0]);
      if (name.empty()) continue;
      DiskChange mode;
      mode.kind = DiskChange::Mode;
      mode.name = name;
      mode.mode = static_cast<unsigned>(std::stoul(args[at ? 2 : 1], nullptr, 8)) & 0777;
      add(mode, call);
      continue;
    }
    const std::string path = DescriptorPathOf(args[0]);
    if (call.name == "fchmod" && args.size() >= 2) {
      const std::string name = nodeName(path);
      if (name.empty()) continue;
      DiskChange mode;
      mode.kind = DiskChange::Mode;
      mode.name = name;
      mode.mode = static_cast<unsigned>(std::stoul(args[1], nullptr, 8)) & 0777;
      add(mode, call);
      continue;
    }
    if (call.name == "rename" || call.name == "renameat" || call.name == "renameat2") {
      const bool at = call.name != "rename";
      const std::string from = at ? inNode(args[0], args[1]) : inNode("", args[0]);
      const std::string to = at ? inNode(args[2], args[3]) : inNode("", args[1]);
      if (from.empty() || to.empty()) continue;
      DiskChange rename;
      rename.kind = DiskChange::Rename;
      rename.name = from;
      rename.newName = to;
      sizes[to] = sizes[from];
      sizes.erase(from);
      add(rename, call);
      continue;
    }
    if (call.name == "unlink" || call.name == "unlinkat") {
      const std::string name =
          call.name == "unlink" ? inNode("", args[0]) : inNode(args[0], args[1]);
      if (name.empty()) continue;
      DiskChange remove;
      remove.kind = DiskChange::Remove;
      remove.name = name;
      sizes.erase(name);
      add(remove, call);
      continue;
    }
    if ((call.name == "fsync" || call.name == "fdatasync") && !path.empty()) {
      DiskChange flush;
      if (path == node) {
        flush.kind = DiskChange::FlushDirectory;
      } else {
        flush.name = nodeName(path);
        if (flush.name.empty()) continue;
        flush.kind = DiskChange::FlushFile;
      }
      add(flush, call);
      continue;
    }
    auto& table = descriptors[call.pid];
    const int fd = DescriptorNumberOf(args[0]);
    const std::string name = nodeName(path);
    if (call.name == "lseek" && table.count(fd)) {
      table[fd]->offset = static_cast<std::size_t>(result);
      continue;
    }
    if (call.name == "ftruncate" && !name.empty() && args.size() >= 2) {
      DiskChange truncate;
      truncate.kind = DiskChange::Truncate;
      truncate.name = name;
      truncate.offset = std::stoul(args[1]);
      sizes[name] = truncate.offset;
      add(truncate, call);
      continue;
    }
    if (call.name == "write" || call.name == "pwrite64") {
      if (name.empty() || args.size() < 2) continue;
      DiskChange write;
      write.kind = DiskChange::Write;
      write.name = name;
      write.bytes = Unquote(args[1]).substr(0, static_cast<std::size_t>(result));
      Shared description = table.count(fd) ? table[fd] : nullptr;
      if (call.name == "pwrite64" && args.size() >= 4) {
        write.offset = std::stoul(args[3]);
      } else if (description && !description->append) {
        write.offset = description->offset;
        description->offset += write.bytes.size();
      } else {
        write.offset = sizes[name];
      }
      sizes[name] = std::max(sizes[name], write.offset + write.bytes.size());
      add(write, call);
    }
  }
  return changes;
}

// The disk as the model has it after a prefix of the changes.
class ModelDisk {
 public:
  explicit ModelDisk(const Snapshot& before) {
    for (const auto& [name, state] : before) {
      if (state.symlink) continue;
      const int inode = next_++;
      files_[inode] = {state.bytes, state.bytes, {}, state.mode};
      names_[name] = inode;
    }
    durableNames_ = names_;
  }

  void Apply(const DiskChange& change) {
    switch (change.kind) {
      case DiskChange::Create: {
        // O_CREAT on a name that is there opens the file that is there.
        if (names_.count(change.name)) break;
        const int inode = next_++;
        files_[inode] = {"", "", {}, change.mode};
        Name(change.name, inode);
        break;
      }
      case DiskChange::Rename: {
        if (!names_.count(change.name)) break;
        const int inode = names_[change.name];
        Name(change.name, -1);
        Name(change.newName, inode);
        break;
      }
      case DiskChange::Remove:
        Name(change.name, -1);
        break;
      case DiskChange::FlushDirectory:
        durableNames_ = names_;
        pendingNames_.clear();
        break;
      default: {
        if (!names_.count(change.name)) break;
        File& file = files_[names_[change.name]];
        if (change.kind == DiskChange::Mode) {
          // A mode is the inode's: any flush commits it, and no state
          // tells the door anything by an older one.
          file.mode = change.mode;
        } else if (change.kind == DiskChange::FlushFile) {
          file.durable = file.current;
          file.pending.clear();
        } else {
          ApplyData(file.current, change);
          file.pending.push_back(change);
        }
      }
    }
  }

  // The crash states of the disk as it stands (see the model above), each
  // the node's files by name; the first is the one where everything persists.
  std::vector<std::pair<std::string, Snapshot>> CrashStates() const {
    std::vector<std::pair<std::string, Snapshot>> states;
    std::set<std::string> seen;
    const auto keep = [&](std::string what, const Snapshot& state) {
      std::string key;
      for (const auto& [name, file] : state) key += name + '\0' + file.bytes + '\0';
      if (seen.insert(key).second) states.emplace_back(std::move(what), state);
    };
    std::map<int, std::string> allKept;
    for (const auto& [inode, file] : files_) allKept[inode] = file.current;
    keep("everything persists", Build(names_, allKept));
    std::map<int, std::string> durable;
    for (const auto& [inode, file] : files_) durable[inode] = file.durable;
    keep("only what was flushed persists", Build(durableNames_, durable));
    for (const auto& [inode, file] : files_) {
      if (file.pending.empty()) continue;
      std::map<int, std::string> contents = allKept;
      contents[inode] = file.durable;
      keep("unflushed writes lost of file " + std::to_string(inode), Build(names_, contents));
      // The last write cut short.
      std::string before = file.durable;
      for (std::size_t i = 0; i + 1 < file.pending.size(); ++i) ApplyData(before, file.pending[i]);
      const DiskChange& last = file.pending.back();
      if (last.kind != DiskChange::Write || last.bytes.size() < 2) continue;
      std::set<std::size_t> cuts;
      for (std::size_t at = (last.offset / kCrashBlock + 1) * kCrashBlock;
           at < last.offset + last.bytes.size(); at += kCrashBlock) {
        cuts.insert(at - last.offset);
      }
      if (cuts.empty()) cuts.insert(last.bytes.size() / 2);
      for (std::size_t cut : cuts) {
        DiskChange part = last;
        part.bytes.resize(cut);
        contents[inode] = before;
        ApplyData(contents[inode], part);
        keep("the last write of file " + std::to_string(inode) + " cut at " + std::to_string(cut),
             Build(names_, contents));
      }
    }
    for (std::size_t lost = 0; lost < pendingNames_.size(); ++lost) {
      std::map<std::string, int> prefix = durableNames_;
      std::map<std::string, int> allButOne = durableNames_;
      for (std::size_t i = 0; i < pendingNames_.size(); ++i) {
        if (i < lost) prefix = Renamed(prefix, pendingNames_[i]);
        if (i != lost) allButOne = Renamed(allButOne, pendingNames_[i]);
      }
      keep("the name changes from the " + std::to_string(lost + 1) + "th on lost",
           Build(prefix, allKept));
      keep("the " + std::to_string(lost + 1) + "th name change lost", Build(allButOne, allKept));
    }
    return states;
  }

 private:
  struct File {
    std::string durable;
    std::string current;
    std::vector<DiskChange> pending;
    unsigned mode = 0644;
  };
  struct NameChange {
    std::string name;
    int inode;  // -1: removed
  };

  static void ApplyData(std::string& bytes, const DiskChange& change) {
    if (change.kind == DiskChange::Truncate) {
      bytes.resize(change.offset);
    } else if (change.kind == DiskChange::Write) {
      if (bytes.size() < change.offset + change.bytes.size())
        bytes.resize(change.offset + change.bytes.size());
      bytes.replace(change.offset, change.bytes.size(), change.bytes);
    }
  }
  static std::map<std::string, int> Renamed(std::map<std::string, int> names,
                                            const NameChange& change) {
    if (change.inode < 0) {
      names.erase(change.name);
    } else {
      names[change.name] = change.inode;
    }
    return names;
  }
  void Name(const std::string& name, int inode) {
    pendingNames_.push_back({name, inode});
    names_ = Renamed(names_, pendingNames_.back());
  }
  Snapshot Build(const std::map<std::string, int>& names,
                 const std::map<int, std::string>& contents) const {
    Snapshot state;
    for (const auto& [name, inode] : names) {
      FileState file;
      file.bytes = contents.at(inode);
      file.mode = files_.at(inode).mode;
      state[name] = std::move(file);
    }
    return state;
  }

  int next_ = 0;
  std::map<int, File> files_;
  std::map<std::string, int> names_;
  std::map<std::string, int> durableNames_;
  std::vector<NameChange> pendingNames_;
};

}  // namespace meridane::testing
