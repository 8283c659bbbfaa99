// The system's translation service, as the program uses it: is a language pair installed, and
// one text translated with an installed pair.
//
// On Linux no translation service is part of the system: the absent translator (installed until
// something else is) says the system can translate but reports every pair as not installed, so
// the page is asked to type in English. Tests install scripted translators.
#pragma once

#include <memory>
#include <string>
#include <variant>

namespace vd::files {

class Translator {
 public:
  enum class Status { installed, notInstalled, unsupported };
  struct Failure {
    std::string description;  // the error's description for the user
  };

  virtual ~Translator() = default;
  // Whether this system offers translation sessions at all.
  virtual bool available() = 0;
  // The pair's status; a pair that could be downloaded but is not counts as not installed.
  virtual Status status(const std::string& from, const std::string& to) = 0;
  // Blocking: translates `text` with an installed pair.
  virtual std::variant<std::string, Failure> translate(const std::string& text, const std::string& from,
                                                       const std::string& to) = 0;

  // The installed translator (the absent one until another is installed); null puts it back.
  static std::shared_ptr<Translator> current();
  static void install(std::shared_ptr<Translator> translator);
};

class AbsentTranslator final : public Translator {
 public:
  bool available() override { return true; }
  Status status(const std::string&, const std::string&) override { return Status::notInstalled; }
  std::variant<std::string, Failure> translate(const std::string&, const std::string&, const std::string&) override {
    return Failure{"No translation service is installed."};
  }
};

}  // namespace vd::files
