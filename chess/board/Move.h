#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace chess {

/**
 * One move. Castling goes from the king's square to the one its Castling record names (the
 * king's two-square move, in Chess960 its own rook's square), en passant is the pawn's
 * diagonal move.
 * Squares and piece codes fit a byte each, so a move is eight bytes: lists are half the
 * memory, and the generator writes a move with one store.
 */
class Move {
public:
    std::int8_t from = 0;
    std::int8_t to = 0;
    std::int8_t promoteTo = 0;  // piece code in the mover's colour, or Piece::EMPTY
    int score = 0;              // ordering or result score, set by the search

    constexpr Move() = default;
    constexpr Move(int from, int to, int promoteTo, int score = 0)
        : from(std::int8_t(from)), to(std::int8_t(to)), promoteTo(std::int8_t(promoteTo)), score(score) {}

    /** Equality ignores the score. */
    constexpr bool equals(const Move& other) const {
        return from == other.from && to == other.to && promoteTo == other.promoteTo;
    }
    constexpr bool operator==(const Move& other) const { return equals(other); }

    constexpr int hashCode() const { return (from * 64 + to) * 16 + promoteTo; }

    /** Orders by descending score; use with a stable sort. */
    struct SortByScore {
        static constexpr int compare(const Move& a, const Move& b) { return b.score - a.score; }
        constexpr bool operator()(const Move& a, const Move& b) const { return compare(a, b) < 0; }
    };
};
static_assert(sizeof(Move) == 8);

/**
 * An ordered list of moves, held by value, so a move lives exactly as long as the list
 * slot that holds it. It behaves like a vector; in addition the move generator can write
 * moves straight into room reserved beforehand (appendRoom, then setEnd), which keeps the
 * write position in a register instead of in the list.
 */
class MoveList {
public:
    MoveList() = default;
    MoveList(std::initializer_list<Move> init) : slots(init), n(init.size()) {}
    MoveList(const MoveList& other) : slots(other.begin(), other.end()), n(other.n) {}
    MoveList(MoveList&& other) noexcept : slots(std::move(other.slots)), n(other.n) { other.clear(); }
    MoveList& operator=(const MoveList& other) {
        if (this != &other) {
            slots.assign(other.begin(), other.end());
            n = other.n;
        }
        return *this;
    }
    MoveList& operator=(MoveList&& other) noexcept {
        if (this != &other) {
            slots = std::move(other.slots);
            n = other.n;
            other.clear();
        }
        return *this;
    }

    std::size_t size() const { return n; }
    bool empty() const { return n == 0; }
    std::size_t capacity() const { return slots.size(); }
    void reserve(std::size_t k) {
        if (k > slots.size())
            slots.resize(k);
    }

    Move& operator[](std::size_t i) {
        assert(i < n);
        return slots[i];
    }
    const Move& operator[](std::size_t i) const {
        assert(i < n);
        return slots[i];
    }
    Move& front() { return slots[0]; }
    const Move& front() const { return slots[0]; }
    Move& back() { return slots[n - 1]; }
    const Move& back() const { return slots[n - 1]; }
    Move* data() { return slots.data(); }
    const Move* data() const { return slots.data(); }
    Move* begin() { return slots.data(); }
    Move* end() { return slots.data() + n; }
    const Move* begin() const { return slots.data(); }
    const Move* end() const { return slots.data() + n; }

    void push_back(const Move& m) {
        const Move copy = m;  // m may live in this list
        if (n == slots.size())
            slots.resize(std::max<std::size_t>(16, 2 * n));
        slots[n++] = copy;
    }
    template <typename... Args>
    Move& emplace_back(Args&&... args) {
        push_back(Move(std::forward<Args>(args)...));
        return back();
    }
    void pop_back() { n--; }
    void clear() { n = 0; }
    void resize(std::size_t k) {
        reserve(k);
        for (std::size_t i = n; i < k; i++)
            slots[i] = Move();
        n = k;
    }
    Move* erase(const Move* first, const Move* last) {
        Move* f = begin() + (first - begin());
        Move* rest = std::move(f + (last - first), end(), f);
        n = std::size_t(rest - begin());
        return f;
    }
    Move* erase(const Move* pos) { return erase(pos, pos + 1); }

    /** Lists are equal when they hold equal moves in the same order (scores ignored). */
    bool operator==(const MoveList& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

    /** Where to write up to k more moves; setEnd then takes the moves written. */
    Move* appendRoom(std::size_t k) {
        reserve(n + k);
        return end();
    }
    void setEnd(const Move* last) {
        assert(last >= begin() && last <= slots.data() + slots.size());
        n = std::size_t(last - begin());
    }

private:
    std::vector<Move> slots;  // constructed slots; the first n hold the list
    std::size_t n = 0;
};

}  // namespace chess
