#pragma once
// A prompter and a file picker that record what the flows show and answer
// as the test wrote beforehand. Alerts with the one button "OK" are
// acknowledged without taking a scripted answer; an unscripted question is
// dismissed.

#include "remote/Prompter.hpp"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace aurelune::testing {

class ScriptedPrompter final : public remote::Prompter {
public:
    std::vector<remote::Prompt> shown;

    // Answers the next question by button label, with a drop-down position
    // and a typed code where the dialog has them.
    void then(std::string button, std::optional<std::size_t> choice = std::nullopt,
              std::string typedCode = {}) {
        m_answers.push_back({std::move(button), choice, std::move(typedCode)});
    }

    Task<remote::PromptAnswer> ask(remote::Prompt prompt) override {
        shown.push_back(std::move(prompt));
        if (shown.back().buttons == std::vector<std::string>{"OK"}) {
            co_return remote::PromptAnswer{"OK", std::nullopt, {}};
        }
        if (m_answers.empty()) {
            co_return remote::PromptAnswer{};
        }
        auto answer = m_answers.front();
        m_answers.pop_front();
        co_return answer;
    }

    std::size_t unanswered() const { return m_answers.size(); }

private:
    std::deque<remote::PromptAnswer> m_answers;
};

class ScriptedFilePicker final : public remote::FilePicker {
public:
    std::optional<std::string> choice;
    std::vector<std::string> titles;

    Task<std::optional<std::string>> pickImage(std::string title) override {
        titles.push_back(std::move(title));
        co_return choice;
    }
};

} // namespace aurelune::testing
