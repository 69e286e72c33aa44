// tests/navigation/navigation_fixture.h: texts of numbered lines and the view
// of a window as line numbers, for the motion and go-to tests.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "support/fixture.h"

// "line 1" ... "line n".
inline std::vector<std::string> Numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; i++) v.push_back("line " + std::to_string(i));
    return v;
}

inline std::string Padded(const std::string& s) {
    return (s + std::string(80, ' ')).substr(0, 80);
}

// Number of a line in w's text, from 1; 0 for nil.
inline int NumberOf(WindowPtr w, LinePtr l) {
    int n = 1;
    for (LinePtr x = FirstLineOf(w); x; x = NextOf(x), n++)
        if (x == l) return n;
    return 0;
}

// The view: top line, cursor line, cursor row, as line numbers.
struct View {
    int top, cur, row;
    bool operator==(const View&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const View& v) {
    return os << "{top " << v.top << ", line " << v.cur << ", row " << v.row << "}";
}
inline View ViewOf(WindowPtr w) {
    return {NumberOf(w, w->TopLine), NumberOf(w, w->CurLine), w->CursorRow};
}

// Line top on the first text row and the cursor on row `row`.
inline void SetView(WindowPtr w, int top, int row) {
    w->TopLine = LineAt(w, top);
    w->CurLine = LineAt(w, top + row - 1);
    w->CursorRow = int16_t(row);
    w->LineNo = top + row - 1;
}
