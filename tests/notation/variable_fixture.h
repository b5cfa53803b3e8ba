// Notation tests over variables: a library file made in the test's folder
// and linked into the open libraries, so that variables of the caller's
// address belong to an open library.
#pragma once

#include <memory>
#include <string>

#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "notation/core/notation_token.h"
#include "shell/app/program_message_box.h"
#include "tests/notation/notation_fixture.h"

// Keeps one library open for the length of a test and offers short ways to set and read variables,
// parse and evaluate paths, and send requests. It also counts live items, so a chain or answer
// that a test forgets to free is reported at the end.
class VariableNotationTest : public NotationTest {
protected:
    void SetUp() override {
        NotationTest::SetUp();
        if (HasFatalFailure())
            return;
        // Answers true to whatever message box comes up, so that a test does not wait for a user.
        SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
        ClassStore().SetConvertedContent(true);
        m_library = std::make_unique<LibraryFile>();
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(
            m_library->Open(nullptr, String255("VARS.LBS"), &folder, 0, false, true, false, true, nullptr),
            0);
        AppendOpenLibrary(m_library.get());
        m_caller.m_library = m_library.get();
        // The hash variables' values are made on their first use.
        SetInteger(Hash(1), 0);
        // Counted after the hash variables' first use, because values made by that use stay alive
        // and would otherwise look like items left over by the test.
        m_liveBefore = LiveObjectCount();
    }
    // The live count is compared first, while the library is still open. The library is then
    // unlinked before it is closed, so the open libraries do not list a closed one. The object
    // itself is freed last, after the base's TearDown. The null test covers a SetUp that stopped
    // early.
    void TearDown() override {
        EXPECT_EQ(LiveObjectCount(), m_liveBefore) << "items left alive";
        if (m_library != nullptr) {
            UnlinkOpenLibrary(m_library.get());
            m_library->Close();
        }
        SetMessageBoxResponder(nullptr);
        m_liveBefore = LiveObjectCount();
        NotationTest::TearDown();
        m_library.reset();
    }

    // A reference to a hash variable by number; Hash(1) is #1. The caller's address is copied in,
    // so m_caller must have its library by then.
    VariableReference Hash(int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_caller);
        reference.m_group = GroupHashVariables;
        reference.m_field = field;
        return reference;
    }
    void SetInteger(VariableReference reference, int32_t n) {
        FullValueCell value;
        value.SetInteger(n);
        SetVariableValue(reference, value, false);
    }
    void SetText(VariableReference reference, const char* text) {
        FullValueCell value;
        value.SetData(TypeCharacter, text, static_cast<int32_t>(strlen(text)), 0);
        SetVariableValue(reference, value, false);
        value.Release();
    }
    // Asks for the value as characters, so a number comes back as its text.
    std::string ReadText(VariableReference reference) {
        FullValueCell value;
        GetVariableValue(reference, TypeCharacter, 0, value, false);
        std::string out = Text(value);
        value.Release();
        return out;
    }
    // The value a path gives, as text.
    std::string Evaluate(const std::string& path) {
        // Parse hands over a chain that is deleted here after use. If it gives none, the marker
        // text makes the caller's comparison fail readably instead of using a null pointer.
        NotationItem* chain = nullptr;
        EXPECT_EQ(Parse(path, chain), 0) << path;
        if (chain == nullptr)
            return "<no chain>";
        std::string out = EvaluateChain(chain);
        delete chain;
        return out;
    }
    std::string EvaluateChain(NotationItem* chain) {
        FullValueCell result;
        chain->Evaluate(m_caller, TypeCharacter, 0, nullptr, 0, result, 0, false);
        std::string out = Text(result);
        result.Release();
        return out;
    }
    // A chain through its stored tokens.
    NotationItem* ThroughTokens(NotationItem* chain) {
        // The tokens follow a head of three bytes, the token byte and two zeros, so writing starts
        // at length 3. Reading starts at 0 and covers the head again. The chain built is a second
        // one, and the caller deletes both.
        uint8_t buffer[512] = {NotationTokenByte, 0, 0};
        int32_t length = 3;
        EXPECT_TRUE(chain->WriteChainTokens(m_caller, sizeof buffer, buffer, length, false));
        NotationItem* built = nullptr;
        int32_t end = length;
        EXPECT_TRUE(BuildNotationChainFromTokens(built, m_caller, buffer, 0, end));
        return built;
    }
    // A request on an item with one argument.
    void InvokeWith(NotationItem* item, int16_t c1, int16_t c2, int32_t n, FullValueCell& result) {
        FullValueCell argument;
        argument.SetInteger(n);
        item->InvokeWithValue(c1, c2, 0, m_caller, argument, result, 0);
    }
    void InvokeWith(NotationItem* item, int16_t c1, int16_t c2, const char* text, FullValueCell& result) {
        FullValueCell argument;
        argument.SetData(TypeCharacter, text, static_cast<int32_t>(strlen(text)), 0);
        item->InvokeWithValue(c1, c2, 0, m_caller, argument, result, 0);
        argument.Release();
    }
    // Object value the path evaluates to (the cell keeps it).
    NotationItem* EvaluateObject(const std::string& path, FullValueCell& result) {
        // The chain can go at once because the item lives in the result cell. The returned pointer
        // is therefore good only until the caller releases that cell.
        NotationItem* chain = nullptr;
        EXPECT_EQ(Parse(path, chain), 0) << path;
        if (chain == nullptr)
            return nullptr;
        chain->Evaluate(m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0, false);
        delete chain;
        return HeldItem(result);
    }

    std::unique_ptr<LibraryFile> m_library;
};
