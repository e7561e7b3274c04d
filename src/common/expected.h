#pragma once
// A small C++20 stand-in for std::expected (C++23): a value or an error, never both.
// Used by the plain (Qt-free) layers so that failures are explicit results, not exceptions.

#include <utility>
#include <variant>

namespace tv {

template <class E> struct Unexpected { E error; };
template <class E> Unexpected<std::decay_t<E>> unexpected(E &&e) {
    return {std::forward<E>(e)};
}

template <class T, class E> class Expected {
public:
    Expected(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    template <class G> Expected(Unexpected<G> u) : m_v(std::in_place_index<1>, E(std::move(u.error))) {}

    bool has_value() const { return m_v.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T &value() & { return std::get<0>(m_v); }
    const T &value() const & { return std::get<0>(m_v); }
    T &&value() && { return std::get<0>(std::move(m_v)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    const E &error() const { return std::get<1>(m_v); }

private:
    std::variant<T, E> m_v;
};

// Expected<void, E>: success carries nothing.
template <class E> class Expected<void, E> {
public:
    Expected() = default;
    template <class G> Expected(Unexpected<G> u) : m_ok(false), m_e(E(std::move(u.error))) {}
    bool has_value() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const E &error() const { return m_e; }

private:
    bool m_ok = true;
    E m_e{};
};

} // namespace tv
