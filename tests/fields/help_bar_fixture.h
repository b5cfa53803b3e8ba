// A help bar of the test's own, answering the program's help-bar service
// while it lives and showing the numeric references of what it is told, so
// that a test reads which reference an object reported. The list and pop-up
// control tests that check help clicks each hold one.
#pragma once

#include <memory>
#include <string>

#include "core/host/program_state.h"
#include "shell/native_windows/help_bar.h"

namespace field_test {

class HelpBarHere {
public:
    HelpBarHere() : m_saved(ProgramState().application.helpBar.Installation()) {
        m_bar = std::make_unique<HelpBar>();
        Current() = m_bar.get();
        ProgramState().application.helpBar = &Answer;
        m_bar->SetEnabled(true);
        m_bar->SetNumericCodes(true);
    }
    ~HelpBarHere() {
        ProgramState().application.helpBar = m_saved;
        Current() = nullptr;
    }
    HelpBarHere(const HelpBarHere&) = delete;
    HelpBarHere& operator=(const HelpBarHere&) = delete;

    HelpBar& Bar() { return *m_bar; }
    // Whether the bar shows a reference beginning with the text.
    bool Shows(const std::string& reference) const { return m_bar->ShownText().rfind(reference, 0) == 0; }

private:
    static HelpBar*& Current() {
        static HelpBar* bar = nullptr;
        return bar;
    }
    static HelpBar* Answer() { return Current(); }

    HelpBar* (*m_saved)() = nullptr;
    std::unique_ptr<HelpBar> m_bar;
};

} // namespace field_test
