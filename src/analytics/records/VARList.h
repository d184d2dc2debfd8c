#pragma once
// A list of plain values with room for N of them inside the list itself: the classes, regions and colours
// of an object usually number one to three, and a reader makes dozens of such lists per record, so most
// never touch the heap. Beyond N the values move to the heap. Value semantics, like std::vector.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>

template <class T, size_t N>
class VARList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>,
                  "VARList holds plain values only");

public:
    using value_type = T;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = const T*;

    VARList() = default;
    VARList(std::initializer_list<T> items) { Append(items.begin(), items.size()); }
    VARList(const VARList& other) { Append(other.data(), other.size()); }
    VARList(VARList&& other) noexcept { Take(other); }
    VARList& operator=(const VARList& other)
    {
        if (this != &other) {
            m_size = 0;
            Append(other.data(), other.size());
        }
        return *this;
    }
    VARList& operator=(VARList&& other) noexcept
    {
        if (this != &other) {
            Take(other);
        }
        return *this;
    }
    ~VARList() = default;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_heap ? m_capacity : N; }
    T* data() { return m_heap ? m_heap.get() : m_inline; }
    const T* data() const { return m_heap ? m_heap.get() : m_inline; }
    T* begin() { return data(); }
    T* end() { return data() + m_size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_size - 1]; }
    const T& back() const { return data()[m_size - 1]; }

    void push_back(const T& value)
    {
        const T copy = value;  // the value may live in this list
        reserve(m_size + 1 > capacity() ? capacity() * 2 : m_size + 1);
        data()[m_size++] = copy;
    }
    void reserve(size_t count)
    {
        if (count <= capacity()) {
            return;
        }
        auto heap = std::make_unique_for_overwrite<T[]>(count);
        std::copy_n(data(), m_size, heap.get());
        m_heap = std::move(heap);
        m_capacity = static_cast<uint32_t>(count);
    }
    void clear() { m_size = 0; }
    void assign(size_t count, const T& value)
    {
        const T copy = value;
        m_size = 0;
        reserve(count);
        std::fill_n(data(), count, copy);
        m_size = static_cast<uint32_t>(count);
    }

    bool operator==(const VARList& other) const
    {
        return m_size == other.m_size && std::equal(begin(), end(), other.begin());
    }

private:
    void Append(const T* items, size_t count)
    {
        reserve(m_size + count);
        std::copy_n(items, count, data() + m_size);
        m_size += static_cast<uint32_t>(count);
    }
    void Take(VARList& other)
    {
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        m_heap = std::move(other.m_heap);
        std::copy_n(other.m_inline, N, m_inline);
        other.m_size = 0;
        other.m_capacity = N;
    }

    std::unique_ptr<T[]> m_heap;  // the values once there are more than N
    uint32_t m_size = 0;
    uint32_t m_capacity = N;  // of the heap
    T m_inline[N] = {};
};
