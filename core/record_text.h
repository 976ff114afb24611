#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace mardo {

// A short text of a record (its path, receive time, OBC time), read like a
// std::string. Up to InlineCapacity characters stay inside the record's own
// 24 bytes, so a store of a million records makes no allocation for its
// texts: the decoder never writes more (a path takes at most 22 characters,
// the times 19). A longer text assigned by other code is kept whole on the heap.
class RecordText {
public:
    static constexpr std::size_t InlineCapacity = 22;

    RecordText() = default;
    explicit RecordText(std::string_view text) { assign(text); }
    RecordText(const RecordText& other) { assign(other.view()); }
    RecordText(RecordText&& other) noexcept { take(other); }
    ~RecordText() { release(); }

    RecordText& operator=(const RecordText& other)
    {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    RecordText& operator=(RecordText&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    RecordText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    RecordText& operator=(const std::string& text) { return *this = std::string_view(text); }
    RecordText& operator=(const char* text) { return *this = std::string_view(text); }

    void assign(std::string_view text)
    {
        const std::size_t size = text.size();
        if (size <= InlineCapacity) {
            char* const old = onHeap() ? heapData() : nullptr; // text may lie in it
            std::memmove(bytes_, text.data(), size);
            delete[] old;
            setInlineSize(size);
        } else if (size <= capacity()) {
            std::memmove(heapData(), text.data(), size);
            setHeapSize(size);
        } else {
            char* const fresh = new char[size + 1];
            std::memcpy(fresh, text.data(), size);
            adopt(fresh, size, size);
        }
    }
    // The characters from pos, at most count of them.
    void assign(std::string_view text, std::size_t pos, std::size_t count = std::string_view::npos)
    {
        assign(text.substr(pos, count));
    }

    // Grows with '\0' characters, as a std::string does; data() then takes the text.
    void resize(std::size_t size)
    {
        const std::size_t old = this->size();
        if (size <= InlineCapacity && !onHeap()) {
            if (size > old)
                std::memset(bytes_ + old, 0, size - old);
            setInlineSize(size);
            return;
        }
        if (size > capacity()) {
            char* const fresh = new char[size + 1];
            std::memcpy(fresh, data(), old);
            adopt(fresh, old, size);
        }
        if (size > old)
            std::memset(heapData() + old, 0, size - old);
        setHeapSize(size);
    }
    void clear() { resize(0); }

    char* data() { return onHeap() ? heapData() : bytes_; }
    const char* data() const { return onHeap() ? heapData() : bytes_; }
    const char* c_str() const { return data(); }
    std::size_t size() const { return onHeap() ? heapField(SizeAt) : static_cast<unsigned char>(bytes_[TagAt]); }
    std::size_t length() const { return size(); }
    bool empty() const { return size() == 0; }
    char operator[](std::size_t i) const { return data()[i]; }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size(); }

    std::string_view view() const { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return str(); }

    friend bool operator==(const RecordText& a, const RecordText& b) { return a.view() == b.view(); }
    friend bool operator==(const RecordText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const RecordText& a, const char* b) { return a.view() == b; }
    friend std::string operator+(const RecordText& a, const RecordText& b) { return a.str().append(b.view()); }
    friend std::string operator+(const RecordText& a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(std::string_view a, const RecordText& b) { return std::string(a).append(b.view()); }
    friend std::ostream& operator<<(std::ostream& out, const RecordText& text) { return out << text.view(); }

private:
    // Inline: the text, '\0', and its length in the last byte. On the heap:
    // the pointer, the length and the capacity, and OnHeap in the last byte.
    static constexpr std::size_t TagAt = InlineCapacity + 1;
    static constexpr std::size_t SizeAt = sizeof(char*);
    static constexpr std::size_t CapacityAt = SizeAt + sizeof(std::uint32_t);
    static constexpr unsigned char OnHeap = 0xFF;

    bool onHeap() const { return static_cast<unsigned char>(bytes_[TagAt]) == OnHeap; }
    std::size_t capacity() const { return onHeap() ? heapField(CapacityAt) : InlineCapacity; }
    char* heapData() const
    {
        char* data;
        std::memcpy(&data, bytes_, sizeof data);
        return data;
    }
    std::size_t heapField(std::size_t at) const
    {
        std::uint32_t value;
        std::memcpy(&value, bytes_ + at, sizeof value);
        return value;
    }
    void setHeapField(std::size_t at, std::size_t value)
    {
        const auto field = static_cast<std::uint32_t>(value);
        std::memcpy(bytes_ + at, &field, sizeof field);
    }
    void setInlineSize(std::size_t size)
    {
        bytes_[size] = '\0';
        bytes_[TagAt] = static_cast<char>(size);
    }
    void setHeapSize(std::size_t size)
    {
        heapData()[size] = '\0';
        setHeapField(SizeAt, size);
    }
    // Takes a heap block of capacity + 1 characters holding size of them.
    void adopt(char* block, std::size_t size, std::size_t capacity)
    {
        release();
        std::memcpy(bytes_, &block, sizeof block);
        setHeapField(CapacityAt, capacity);
        bytes_[TagAt] = static_cast<char>(OnHeap);
        setHeapSize(size);
    }
    void release()
    {
        if (onHeap())
            delete[] heapData();
        bytes_[0] = '\0';
        bytes_[TagAt] = 0;
    }
    void take(RecordText& other)
    {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.bytes_[0] = '\0';
        other.bytes_[TagAt] = 0;
    }

    alignas(8) char bytes_[InlineCapacity + 2] = {};
};

static_assert(sizeof(RecordText) == 24);

} // namespace mardo
