// The method language started for a benchmark, in a folder of its own: the
// resource texts, data management, the method words and command groups, a
// method queue, and a library made in the folder from the classes a
// benchmark adds and opened again as the program opens a library. A
// benchmark starts it in steps (StartMethods after anything of its own that
// must come between, then MakeLibrary), reads Problem() after each, and
// runs its methods on the queue; the destructor undoes what was started.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/context/variable_reference.h"
#include "method/run/method_queue.h"
#include "platform/modules/modules.h"

class Library;
class LibraryFile;

class MethodBenchWorks {
public:
    // Adds the benchmark's classes to the library being made; sets the
    // methods' class and returns the problem, empty when all was added.
    using ClassMaker = std::function<std::string(LibraryFile* made, int32_t& methodClass)>;

    // Makes the folder /tmp/zerva-bench-NAME-XXXXXX, loads the resource
    // texts and starts data management.
    explicit MethodBenchWorks(const char* name);
    ~MethodBenchWorks();
    MethodBenchWorks(const MethodBenchWorks&) = delete;
    MethodBenchWorks& operator=(const MethodBenchWorks&) = delete;

    // Whether every step so far went to its end.
    bool Ready() const { return m_ready; }
    const std::string& Problem() const { return m_problem; }
    void SetProblem(std::string problem);
    const std::string& Folder() const { return m_folder; }
    Library* TheLibrary() const { return m_library; }
    int32_t MethodClass() const { return m_class; }
    MethodQueue& Queue() { return m_queue; }

    // The class store, the method words, the command groups, the
    // interpreter and the run state readied, and the method queue set.
    void StartMethods();
    // Makes FILE in the folder with the classes MAKE adds, and opens it.
    void MakeLibrary(const char* file, const ClassMaker& make);
    // Empties the method queue, unsets it, drops the method cache and closes
    // the library: the destructor's first step, for a benchmark that must
    // undo something of its own between it and the rest.
    void StopMethods();

    // Runs the methods' class's METHOD on the queue; false when it failed
    // or a message was shown.
    bool Run(int16_t method);
    VariableReference ClassVariable(int16_t field) const;
    double ClassNumber(int16_t field) const;

private:
    std::string m_folder;
    std::string m_problem;
    platform::HMODULE m_texts = nullptr;
    platform::HMODULE m_previous = nullptr;
    bool m_started = false;
    bool m_ready = false;
    bool m_methodsStopped = false;
    Library* m_library = nullptr; // the open libraries' own
    int32_t m_class = 0;
    MethodQueue m_queue;
};
