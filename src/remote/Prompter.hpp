#pragma once
// The remote's dialogs as questions and answers: what a dialog shows and
// which button the user chose. Flows ask; the GTK prompter shows modal
// dialogs on the main window, tests script the answers.

#include "platform/Task.hpp"

#include <optional>
#include <string>
#include <vector>

namespace aurelune::remote {

struct Prompt {
    // What sits under the texts.
    enum class Accessory {
        None,
        Choice,  // a drop-down of `choices`
        Pairing, // a drop-down of `choices` above the code field, which has the focus
    };

    std::string message;
    std::string informative;          // "" for none; paragraphs joined by "\n\n"
    std::vector<std::string> buttons; // in order, the first the default; none: "OK" only
    Accessory accessory = Accessory::None;
    std::vector<std::string> choices; // one item per entry, equal names included
};

struct PromptAnswer {
    std::string button;                // "" when the dialog was closed or escaped
    std::optional<std::size_t> choice; // the drop-down's selected position, if any
    std::string typedCode;             // the code field's text
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // Texts go in as plain text, never as markup or a format.
    virtual Task<PromptAnswer> ask(Prompt prompt) = 0;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // One PNG or JPEG file chosen by the user, as a local path; nothing when
    // cancelled or when the choice is not a local file.
    virtual Task<std::optional<std::string>> pickImage(std::string title) = 0;
};

} // namespace aurelune::remote
