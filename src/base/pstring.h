// base/pstring.h: length-prefixed strings, as every part of the viewer passes them.
//
// A PStr<N> holds a length byte and at most N characters. Positions count from
// 1, as in the design: s[1] is the first character. Assigning a longer string
// cuts it to N. The record is trivial, so it can live in heap records.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

template <int N>
struct PStr {
    uint8_t Len;
    uint8_t Ch[N];

    int Length() const { return Len; }
    bool Empty() const { return Len == 0; }
    uint8_t operator[](int i) const { return Ch[i - 1]; }
    uint8_t& operator[](int i) { return Ch[i - 1]; }
    void Clear() { Len = 0; }
    void SetLength(int n) { Len = uint8_t(n < 0 ? 0 : (n > N ? N : n)); }
    void Set(const uint8_t* p, int n) {
        if (n > N) n = N;
        if (n < 0) n = 0;
        std::memmove(Ch, p, size_t(n));
        Len = uint8_t(n);
    }
    void Set(const char* c) { Set(reinterpret_cast<const uint8_t*>(c), int(std::strlen(c))); }
    template <int M>
    void Set(const PStr<M>& o) {
        Set(o.Ch, o.Len);
    }
    void Append(uint8_t c) {
        if (Len < N) Ch[Len++] = c;
    }
    void Append(const uint8_t* p, int n) {
        for (int i = 0; i < n && Len < N; i++) Ch[Len++] = p[i];
    }
    void Append(const char* c) { Append(reinterpret_cast<const uint8_t*>(c), int(std::strlen(c))); }
    template <int M>
    void Append(const PStr<M>& o) {
        Append(o.Ch, o.Len);
    }
    // Delete count characters from position pos (1-based).
    void Delete(int pos, int count) {
        if (pos < 1 || pos > Len || count <= 0) return;
        if (count > Len - pos + 1) count = Len - pos + 1;
        std::memmove(Ch + pos - 1, Ch + pos - 1 + count, size_t(Len - (pos - 1) - count));
        Len = uint8_t(Len - count);
    }
    // Insert c before position pos (1-based); the last character falls off when full.
    void Insert(int pos, uint8_t c) {
        if (pos < 1 || pos > Len + 1) return;
        int n = Len < N ? Len : N - 1;
        if (pos > N) return;
        std::memmove(Ch + pos, Ch + pos - 1, size_t(n - (pos - 1)));
        Ch[pos - 1] = c;
        Len = uint8_t(n + 1);
    }
    // Position of the first c at or after from, 0 if none.
    int Find(uint8_t c, int from = 1) const {
        for (int i = from; i <= Len; i++)
            if (Ch[i - 1] == c) return i;
        return 0;
    }
    std::string_view View() const {
        return std::string_view(reinterpret_cast<const char*>(Ch), Len);
    }
    template <int M>
    bool operator==(const PStr<M>& o) const {
        return Len == o.Len && std::memcmp(Ch, o.Ch, Len) == 0;
    }
    bool operator==(const char* c) const { return View() == std::string_view(c); }
};

using String = PStr<255>;  // any text: messages, prompts, answers
using NameStr = PStr<64>;  // file and path names
using ExtStr = PStr<3>;    // a file extension

template <int N = 255>
inline PStr<N> Str(const char* c) {
    PStr<N> s;
    s.Len = 0;
    s.Set(c);
    return s;
}
