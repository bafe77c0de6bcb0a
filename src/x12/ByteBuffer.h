#pragma once
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace Rov::Uridodu {

// A growing byte buffer for JSON output. It lives on malloc/realloc so that a
// large document grows in place (glibc remaps big blocks instead of copying),
// and hands out a raw end pointer so that writers reserve once per token and
// then store bytes without a capacity check per byte.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { std::free(_data); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept : _data(other._data), _size(other._size), _capacity(other._capacity) {
        other._data = nullptr;
        other._size = other._capacity = 0;
    }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        if (this != &other) {
            std::free(_data);
            _data = other._data;
            _size = other._size;
            _capacity = other._capacity;
            other._data = nullptr;
            other._size = other._capacity = 0;
        }
        return *this;
    }

    // Makes room for at least `extra` more bytes and returns where they go.
    char* Reserve(std::size_t extra) {
        if (_capacity - _size < extra) Grow(extra);
        return _data + _size;
    }
    // Marks the bytes up to `end` (a pointer obtained from Reserve) as written.
    void CommitTo(const char* end) noexcept { _size = static_cast<std::size_t>(end - _data); }

    void Append(const char* bytes, std::size_t length) {
        if (length == 0) return;
        char* p = Reserve(length);
        std::memcpy(p, bytes, length);
        _size += length;
    }
    void Append(std::string_view text) { Append(text.data(), text.size()); }
    void Push(char c) {
        if (_size == _capacity) Grow(1);
        _data[_size++] = c;
    }

    std::string_view View() const noexcept { return {_data ? _data : "", _size}; }
    std::size_t Size() const noexcept { return _size; }
    void Clear() noexcept { _size = 0; }
    // Gives the memory back; the buffer is empty afterwards.
    void Release() noexcept {
        std::free(_data);
        _data = nullptr;
        _size = _capacity = 0;
    }

private:
    void Grow(std::size_t extra) {
        std::size_t wanted = _size + extra;
        std::size_t next = _capacity < 4096 ? 4096 : _capacity + _capacity / 2;
        if (next < wanted) next = wanted;
        void* moved = std::realloc(_data, next);
        if (!moved) throw std::bad_alloc();
        _data = static_cast<char*>(moved);
        _capacity = next;
    }

    char* _data = nullptr;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
};

}  // namespace Rov::Uridodu
