// tools/setup/keys.h: key sequences as the user types them, command names, and
// the key table of the keyboard installation area as a list of bindings.
//
// A binding's key bytes are stored as the viewer compares them: an extended key
// is 0 and its scan code, a later key is folded (a letter typed after a prefix
// key arrives as its control code). Text forms are what a user types: "^K B",
// "Ctrl-PgUp", "Shift-F3", "^Q 5".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "input/input.h"  // MaxSequenceKeys; it includes standard headers only
#include "install/commands.h"
#include "install/layout.h"

namespace setup {

using Bytes = std::vector<uint8_t>;

struct Binding {
    Bytes Keys;    // 1 to 255 key bytes as stored
    uint8_t Code;  // the command code
};

// Parses KEYS as typed into stored key bytes. False with *error set when a
// token names no key. Checks only the spelling; CheckNewBinding judges use.
bool ParseKeys(const std::string& text, Bytes* keys, std::string* error);
// The typed form of stored key bytes; ParseKeys reads it back to the same bytes.
std::string FormatKeys(const Bytes& keys);

// A command name or code number; false with *error when it is neither.
bool ParseCommand(const std::string& text, uint8_t* code, std::string* error);
// The readable name of a command code; empty when the viewer has no action for it.
std::string CommandName(uint8_t code);
// Codes the viewer acts on, in ascending order.
std::vector<uint8_t> NamedCommands();

// The table space (KeyTableSpace bytes) as bindings, walked as the viewer walks it. False
// with *error when an entry runs past the space or no terminator is found.
bool ParseTable(const uint8_t* space, std::vector<Binding>* table, std::string* error);
// Entries, the terminator and zero fill: exactly 512 bytes. The caller checked
// that they fit (TableBytes).
Bytes BuildTable(const std::vector<Binding>& table);
// Bytes the entries and the terminator take.
int TableBytes(const std::vector<Binding>& table);

// Whether the viewer can use keys as a new binding next to table: at most 4
// bytes, a control key, DEL or an extended key first, later keys folded, no
// entry that agrees with it on their common length. *error says why not.
bool CheckNewBinding(const std::vector<Binding>& table, const Bytes& keys, std::string* error);
// Puts the binding after the other bindings of its code (so a command's first
// binding stays first), else before the first higher code.
void InsertBinding(std::vector<Binding>* table, const Binding& b);

// Problems the viewer would have with an installed entry (empty when none):
// too long, a first key that starts no sequence, a later key that is never
// typed, shadowed by an earlier entry.
std::string EntryProblem(const std::vector<Binding>& table, size_t index);

}  // namespace setup
