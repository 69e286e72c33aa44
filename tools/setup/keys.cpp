// tools/setup/keys.cpp: typed key names to key bytes and back, command names,
// the key table's entries, and the checks that keep a binding usable.
#include "keys.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/pc_keys.h"

namespace setup {

namespace {

// ---- extended keys ------------------------------------------------------------

std::string Hex(uint8_t b) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02X", b);
    return s;
}

// The name of an extended key as displayed: "Ext-0x85" for a code no key gives.
std::string ScanNameOf(uint8_t scan) {
    char name[PcScanNameSize];
    return PcScanName(scan, name);
}

std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Takes exactly "0x" and two hex digits, so "0x5" and "0x005" are refused. The digits are checked
// first because std::stoi throws on text it cannot read; *b is set only on success.
bool HexByte(const std::string& s, uint8_t* b) {
    if (s.size() != 4 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    if (!std::isxdigit(static_cast<unsigned char>(s[2])) ||
        !std::isxdigit(static_cast<unsigned char>(s[3])))
        return false;
    *b = uint8_t(std::stoi(s.substr(2), nullptr, 16));
    return true;
}

// A key typed: a byte, or an extended key (0 and the scan code), or a byte
// given in raw form, which is stored as it stands.
struct TypedKey {
    Bytes Stored;
    bool Raw = false;
};

// A whole token that names a key ("Ctrl-PgUp", "F7", "Esc", "Ext-0x85"); false
// when it names none.
bool NamedKey(const std::string& token, TypedKey* key) {
    std::string t = Lower(token);
    uint8_t b;
    if (HexByte(t, &b)) {
        key->Stored = {b};
        key->Raw = true;
        return true;
    }
    // The only spelling for scan codes without a named key, and the form FormatKeys gives for
    // them: "Ext-0x85" is stored as 0x00 0x85.
    if (t.rfind("ext-", 0) == 0 && HexByte(t.substr(4), &b)) {
        key->Stored = {ExtendedKeyByte, b};
        return true;
    }
    // Modifiers, each followed by '-' or '+'.
    std::string mods;
    // Peels one modifier per pass, in the order typed. Text must remain after the separator, so
    // "ctrl--" is Ctrl with the minus key, while "ctrl-" alone is not taken as a modifier.
    for (bool more = true; more;) {
        more = false;
        for (const char* m : {"ctrl", "control", "shift", "alt"}) {
            size_t n = std::strlen(m);
            if (t.size() > n + 1 && t.compare(0, n, m) == 0 && (t[n] == '-' || t[n] == '+')) {
                mods += m[0] == 'c' ? "ctrl-" : std::string(m) + "-";
                t = t.substr(n + 1);
                more = true;
                break;
            }
        }
    }
    std::string base = t;
    // Hyphens and underscores inside a longer name are dropped, so "page-up" becomes "pageup" and
    // then "pgup". A single character is left alone, since '-' or '_' may be the key itself.
    if (base.size() > 1) {
        std::string squeezed;
        for (char c : base)
            if (c != '-' && c != '_') squeezed += c;
        base = squeezed;
    }
    static const struct {
        const char* Alias;
        const char* Name;
    } aliases[] = {{"pageup", "pgup"}, {"pagedown", "pgdn"}, {"insert", "ins"},
                   {"delete", "del"},  {"escape", "esc"},    {"return", "enter"}};
    for (const auto& a : aliases)
        if (base == a.Alias) base = a.Name;

    auto give = [key](Bytes b) {
        key->Stored = b;
        return true;
    };
    // These four bytes are for the plain keys; with a modifier, as in Shift-Tab, the search
    // through the extended keys decides.
    if (mods.empty()) {
        if (base == "esc") return give({0x1B});
        if (base == "tab") return give({0x09});
        if (base == "enter") return give({0x0D});
        if (base == "space") return give({0x20});
    }
    // Control codes lie 0x40 below the characters '@' to '_': Ctrl-K is 0x4B - 0x40 = 0x0B. Other
    // characters, such as the digits, go on to the search below.
    if (mods == "ctrl-" && base.size() == 1) {
        char c = char(std::toupper(static_cast<unsigned char>(base[0])));
        if (c >= '@' && c <= '_') return give({uint8_t(c - '@')});
    }
    // Every other name is the display name of an extended key.
    for (int scan = 1; scan < 256; scan++) {
        std::string name = ScanNameOf(uint8_t(scan));
        if (name.rfind("Ext-", 0) == 0) continue;
        std::string n = Lower(name);
        std::string nb, nm;
        // The search for the last '-' starts one before the final character, so a name ending in
        // '-' keeps it as its key: "alt--" splits into "alt-" and "-", "ctrl-pgup" into "ctrl-"
        // and "pgup".
        size_t dash = n.rfind('-', n.size() - 2);
        if (dash == std::string::npos || n.size() < 3) {
            nb = n;
        } else {
            nm = n.substr(0, dash + 1);
            nb = n.substr(dash + 1);
        }
        // Modifiers are compared as one string, so they must be typed in the order the display
        // name has them. When two codes share a name, the lower one is taken.
        if (nm == mods && nb == base) {
            key->Stored = {ExtendedKeyByte, uint8_t(scan)};
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- typed keys ---------------------------------------------------------------

bool ParseKeys(const std::string& text, Bytes* keys, std::string* error) {
    std::vector<TypedKey> typed;
    size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            i++;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) end++;
        std::string token = text.substr(i, end - i);
        i = end;
        TypedKey k;
        if (NamedKey(token, &k)) {
            typed.push_back(k);
            continue;
        }
        // Otherwise key by key: "^K" a control key, any other character itself.
        // A longer word without a caret is a misspelt key name, not letters.
        if (token.size() > 1 && token.find('^') == std::string::npos) {
            *error = "\"" + token + "\" is not a key name (pelix-setup(1) lists them)";
            return false;
        }
        for (size_t j = 0; j < token.size(); j++) {
            unsigned char c = static_cast<unsigned char>(token[j]);
            TypedKey one;
            // A caret takes the next character with it, so "^KB" gives two keys, 0x0B and 'B'. A
            // caret at the end of the token is the character '^' itself.
            if (c == '^' && j + 1 < token.size()) {
                unsigned char x = static_cast<unsigned char>(std::toupper(token[++j]));
                if (x == '?') {
                    one.Stored = {0x7F};
                } else if (x >= '@' && x <= '_') {
                    one.Stored = {uint8_t(x - '@')};
                } else {
                    *error = "\"^" + std::string(1, char(x)) + "\" is no control key";
                    return false;
                }
            } else if (c > 0x20 && c < 0x7F) {
                one.Stored = {c};
            } else {
                *error = "\"" + token + "\" is not a key (pelix-setup(1) lists the key names)";
                return false;
            }
            typed.push_back(one);
        }
    }
    if (typed.empty()) {
        *error = "no keys given";
        return false;
    }
    // Emptied only now that the whole text has parsed, so a failure leaves *keys as it was.
    keys->clear();
    for (size_t k = 0; k < typed.size(); k++) {
        Bytes b = typed[k].Stored;
        // A later key arrives folded, so store it folded; a raw byte is taken
        // as written, and CheckNewBinding judges it.
        if (k > 0 && !typed[k].Raw && b.size() == 1) {
            // Folds in two steps: 'b' 0x62 becomes 'B' 0x42, then 0x02, so "^K b", "^K B" and "^K
            // ^B" store the same bytes. Extended keys hold two bytes and are passed over, which
            // keeps a scan code that equals a letter intact.
            uint8_t c = b[0];
            if (c >= 'a' && c <= 'z') c = uint8_t(c - 0x20);
            if (c >= 'A' && c <= 'Z') c = uint8_t(c - 0x40);
            b[0] = c;
        }
        keys->insert(keys->end(), b.begin(), b.end());
    }
    return true;
}

std::string FormatKeys(const Bytes& keys) {
    std::string out;
    for (size_t i = 0; i < keys.size(); i++) {
        bool first = i == 0;
        uint8_t b = keys[i];
        std::string k;
        // A 0 takes the following byte as its scan code. A 0 at the very end has none and shows as
        // "^@" through the control branch.
        if (b == ExtendedKeyByte && i + 1 < keys.size()) {
            k = ScanNameOf(keys[++i]);
        } else if (b == 0x1B) {
            k = "Esc";
        } else if (b == 0x20) {
            k = "Space";
        } else if (b == 0x7F) {
            k = "^?";
        } else if (!first && b >= 0x01 && b <= 0x1A) {
            k = std::string(1, char('@' + b));  // typed as the letter after a prefix key
        } else if (b < 0x20) {
            k = std::string("^") + char('@' + b);
        } else if (b >= 0x80 || (!first && std::isalpha(b))) {
            // A later letter byte is written in hex because "K" would be read back folded to 0x0B,
            // while "0x4B" is stored as it stands.
            k = Hex(b);  // a byte no key gives in this position
        } else {
            k = std::string(1, char(b));
        }
        if (!out.empty()) out += ' ';
        out += k;
    }
    return out;
}

// ---- commands -----------------------------------------------------------------

std::string CommandName(uint8_t code) {
    // Marker names are made from the code's distance to marker 0, so both ranges must stay ten
    // consecutive codes in digit order.
    if (code >= CmdSetMarker0 && code <= CmdSetMarker9)
        return "set-marker-" + std::to_string(code - CmdSetMarker0);
    if (code >= CmdGoToMarker0 && code <= CmdGoToMarker9)
        return "go-to-marker-" + std::to_string(code - CmdGoToMarker0);
    for (const CommandNameEntry& c : CommandNames)
        if (c.Code == code) return c.Name;
    return "";
}

std::vector<uint8_t> NamedCommands() {
    std::vector<uint8_t> codes;
    // The counter is an int because a uint8_t wraps at 255 and the loop would not end.
    for (int c = 0; c < 256; c++)
        if (!CommandName(uint8_t(c)).empty()) codes.push_back(uint8_t(c));
    return codes;
}

bool ParseCommand(const std::string& text, uint8_t* code, std::string* error) {
    std::string t = Lower(text);
    for (char& c : t)
        if (c == '_' || c == ' ') c = '-';
    if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) {
        // The length test comes first so that std::stoi cannot overflow and throw on a long run of
        // digits; "300" then fails on its value.
        if (t.size() <= 3 && std::stoi(t) <= 255) {
            *code = uint8_t(std::stoi(t));
            return true;
        }
        *error = "command code " + text + " is out of range (0 to 255)";
        return false;
    }
    uint8_t b;
    if (HexByte(t, &b)) {
        *code = b;
        return true;
    }
    for (uint8_t c : NamedCommands())
        if (CommandName(c) == t) {
            *code = c;
            return true;
        }
    *error = "unknown command \"" + text + "\" (pelix-setup show lists the names)";
    return false;
}

// ---- the table ----------------------------------------------------------------

bool ParseTable(const uint8_t* space, std::vector<Binding>* table, std::string* error) {
    table->clear();
    int pos = 0;
    while (pos < KeyTableSpace) {
        // An entry is a count byte, that many key bytes and one command byte. A count of 0 ends
        // the table, and whatever follows is not read.
        int n = space[pos];
        if (n == 0) return true;
        // An entry needs n + 2 bytes. It may end exactly at the end of the space, but the loop
        // then stops without an end mark, which is an error too.
        if (pos + 1 + n + 1 > KeyTableSpace) {
            *error = "the key table's entry at byte " + std::to_string(pos) +
                     " runs past the table space";
            return false;
        }
        Binding b;
        b.Keys.assign(space + pos + 1, space + pos + 1 + n);
        b.Code = space[pos + 1 + n];
        table->push_back(b);
        pos += n + 2;
    }
    *error = "the key table has no end mark";
    return false;
}

int TableBytes(const std::vector<Binding>& table) {
    // Starts at 1 for the end mark; each entry adds its count and code bytes to its keys, so two
    // bindings of two keys take 1 + 4 + 4 = 9.
    int n = 1;
    for (const Binding& b : table) n += int(b.Keys.size()) + 2;
    return n;
}

Bytes BuildTable(const std::vector<Binding>& table) {
    Bytes out;
    for (const Binding& b : table) {
        out.push_back(uint8_t(b.Keys.size()));
        out.insert(out.end(), b.Keys.begin(), b.Keys.end());
        out.push_back(b.Code);
    }
    // The zero fill also supplies the end mark. A list too long for the space would be cut here,
    // so its size must be checked before.
    out.resize(KeyTableSpace, 0);
    return out;
}

namespace {

// The key bytes that are keys of their own (not the scan code after a 0).
std::string UseProblem(const Bytes& keys) {
    if (keys.empty()) return "no keys";
    if (int(keys.size()) > MaxSequenceKeys)
        return std::to_string(keys.size()) +
               " key bytes; a binding holds at most 4 (an extended key takes 2)";
    uint8_t first = keys[0];
    if (first >= 0x20 && first != 0x7F)
        return "its first key " + FormatKeys({first}) +
               " starts no sequence: a binding begins with a control key, DEL or an "
               "extended key";
    for (size_t i = 0; i < keys.size(); i++) {
        // The scan code is stepped over with its 0: it may equal a letter, as 0x44 equals 'D',
        // without being a typed letter.
        if (keys[i] == ExtendedKeyByte) {
            if (i + 1 == keys.size())
                return "it ends with 0x00, an extended key without its scan code";
            i++;
            continue;
        }
        uint8_t b = keys[i];
        // Typed letters were folded by ParseKeys, so on a new binding this catches raw bytes such
        // as "^K 0x42"; on an installed table it catches entries written unfolded.
        if (i > 0 && std::isalpha(b))
            return "its key " + Hex(b) + " (the letter " + std::string(1, char(b)) +
                   ") can never be typed there: a letter after the first key arrives as "
                   "its control code, write it as " +
                   std::string(1, char(std::toupper(b)));
    }
    return "";
}

// Entries agree when one is the start of the other (the matcher compares only
// as many keys as both have).
bool Agree(const Bytes& a, const Bytes& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    return std::equal(a.begin(), a.begin() + long(n), b.begin());
}

std::string BoundTo(uint8_t code) {
    std::string name = CommandName(code);
    return "code " + std::to_string(code) + (name.empty() ? " (no action)" : " (" + name + ")");
}

}  // namespace

bool CheckNewBinding(const std::vector<Binding>& table, const Bytes& keys, std::string* error) {
    std::string p = UseProblem(keys);
    if (!p.empty()) {
        *error = FormatKeys(keys) + ": " + p;
        return false;
    }
    for (const Binding& b : table) {
        if (!Agree(b.Keys, keys)) continue;
        if (b.Keys == keys)
            *error =
                FormatKeys(keys) + " is already bound to " + BoundTo(b.Code) + "; unbind it first";
        else if (b.Keys.size() < keys.size())
            *error = FormatKeys(keys) + " begins with " + FormatKeys(b.Keys) + ", bound to " +
                     BoundTo(b.Code) + ": the viewer would never read past it";
        else
            *error = FormatKeys(keys) + " is the start of " + FormatKeys(b.Keys) + ", bound to " +
                     BoundTo(b.Code) + ": one of them could never be typed";
        return false;
    }
    // Measured on a copy so that table stays as it is. Code 0 will do, since each code takes one
    // byte whatever its value.
    std::vector<Binding> grown = table;
    grown.push_back({keys, 0});
    if (TableBytes(grown) > KeyTableSpace) {
        *error = "the key table would take " + std::to_string(TableBytes(grown)) +
                 " bytes; it has room for " + std::to_string(KeyTableSpace) +
                 " (entries and the end mark)";
        return false;
    }
    return true;
}

void InsertBinding(std::vector<Binding>* table, const Binding& b) {
    // Defaults to the end of the list. With codes 3, 5, 5, 9, a new 5 goes to index 3 after the
    // last 5, a 7 also to index 3 before the 9, and a 12 to index 4.
    size_t at = table->size();
    bool sameCode = false;
    for (size_t i = 0; i < table->size(); i++)
        if ((*table)[i].Code == b.Code) at = i + 1, sameCode = true;
    if (!sameCode)
        for (size_t i = 0; i < table->size(); i++)
            if ((*table)[i].Code > b.Code) {
                at = i;
                break;
            }
    table->insert(table->begin() + long(at), b);
}

std::string EntryProblem(const std::vector<Binding>& table, size_t index) {
    const Binding& e = table[index];
    std::string p = UseProblem(e.Keys);
    if (!p.empty()) return p;
    // Only earlier entries are compared, so of two that clash the later one is reported. The
    // lengths may differ either way: an earlier "^K B" also shadows a later "^K".
    for (size_t i = 0; i < index; i++)
        if (Agree(table[i].Keys, e.Keys))
            return "never used: the earlier " + FormatKeys(table[i].Keys) + ", bound to " +
                   BoundTo(table[i].Code) + ", takes its keys";
    return "";
}

}  // namespace setup
