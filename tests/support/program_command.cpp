/*
 * Builds the words that start a program, and a shell line from those same words.
 */
#include "support/program_command.h"

#include "emulator.h"

namespace programs {

std::vector<std::string> command(const std::string& program) {
    std::vector<std::string> words = {PELMORA_EMULATOR_WORDS};
    words.push_back(program);
    return words;
}

std::string shellCommand(const std::string& program) {
    std::string line;
    for (const std::string& word : command(program)) {
        line += line.empty() ? "'" : " '";
        for (const char c : word) {
            // Single quotes cannot hold a quote, so it is closed, escaped and reopened: a'b
            // becomes 'a'\''b'.
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        line += '\'';
    }
    return line;
}

} // namespace programs
