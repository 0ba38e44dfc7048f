#pragma once
// What an existing program file needs before the system runs it, looked at
// after the system has refused to: a launch that fails with "no such file"
// for a file that is there lacks its loader or interpreter, and one refused
// on a file system mounted noexec cannot be mended with chmod.
#include <string>

namespace kestrune_gui::worker_thread {

struct ProgramFile {
    enum class Form {
        // Nothing there (or a link to nothing); nothing else is known.
        Missing,
        // A script: its first line starts with "#!".
        Script,
        // An ELF program.
        Elf,
        // Anything else: a directory, a file of another kind.
        Other,
    };
    Form form = Form::Missing;
    // What runs it: the program a script's "#!" line names, or the loader an
    // ELF program names (its PT_INTERP); empty when it names none. Valid UTF-8.
    std::string runner;
    // The "#!" line ends in CR LF: the system looks for "runner\r".
    bool runner_ends_in_cr = false;
    // Its file system does not allow running programs.
    bool on_noexec_mount = false;
};

ProgramFile inspect_program_file(const std::string& path);

}  // namespace kestrune_gui::worker_thread
