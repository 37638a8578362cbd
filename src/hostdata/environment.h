// The door's view of its environment variables (PATH, WCPORTID, the
// MERIDANE_* settings). Handed in, so a test sets PATH without touching the
// process. The MERIDANE_* settings it holds are read in
// hostdata/environment_settings.h.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace meridane {

class Environment {
 public:
  virtual ~Environment() = default;
  // The value of `name`, or nothing when it is not set.
  virtual std::optional<std::string> Get(std::string_view name) const = 0;
  // The value of `name`, empty when it is not set.
  std::string GetOrEmpty(std::string_view name) const { return Get(name).value_or(""); }
  // Moves on whenever a variable is set or unset, so that what was read
  // from the variables may be kept until then. The process's own never
  // moves: the door does not change its environment during a call.
  virtual unsigned long Revision() const { return 0; }
};

// The process's own environment.
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> Get(std::string_view name) const override;
};

// A fixed set of variables, for tests and for `--check`.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> values)
      : values_(std::move(values)) {}
  void Set(std::string name, std::string value) {
    values_[std::move(name)] = std::move(value);
    ++revision_;
  }
  void Unset(std::string_view name) {
    if (auto it = values_.find(name); it != values_.end()) values_.erase(it);
    ++revision_;
  }
  unsigned long Revision() const override { return revision_; }
  std::optional<std::string> Get(std::string_view name) const override {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> values_;
  unsigned long revision_ = 0;
};

}  // namespace meridane
