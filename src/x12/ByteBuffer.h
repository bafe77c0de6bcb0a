#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace Rov::Uridodu {

// A growing byte buffer for JSON output. It hands out a raw end pointer so
// that writers reserve once per token and then store bytes without a
// capacity check per byte.
//
// A parse writes several times its input as JSON, so how the buffer grows
// decides much of the cost: small buffers live on malloc, large ones on an
// anonymous mapping that grows with mremap (page tables move, bytes are not
// copied and pages already touched are not faulted in again) and asks for
// transparent huge pages, which cuts the page faults of a fresh buffer by a
// factor of 512. Measured by bench_parse: realloc growth spent most of the
// parse copying and faulting.
//
// Even so, first touching fresh pages (the kernel zeroes each one) costs as
// much as writing the JSON. So the process keeps one spare mapping: a large
// buffer that is freed is kept (the larger one wins), and the next buffer
// that outgrows malloc starts from it. What stays resident is capped at
// kSpareLimit (the head of a larger buffer): its tail is handed back lazily
// (MADV_FREE), so the system reclaims it whenever it needs the memory, and a
// following parse that finds it still there skips the faults and the
// zeroing. ReleaseSpare (clear_cache, and the library's unload) gives it
// all back at once.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { Free(); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept
        : _data(other._data),
          _size(other._size),
          _capacity(other._capacity),
          _mapCapacity(other._mapCapacity),
          _mapped(other._mapped) {
        other._data = nullptr;
        other._size = other._capacity = other._mapCapacity = 0;
        other._mapped = false;
    }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        if (this != &other) {
            Free();
            _data = other._data;
            _size = other._size;
            _capacity = other._capacity;
            _mapCapacity = other._mapCapacity;
            _mapped = other._mapped;
            other._data = nullptr;
            other._size = other._capacity = other._mapCapacity = 0;
            other._mapped = false;
        }
        return *this;
    }
    friend void swap(ByteBuffer& a, ByteBuffer& b) noexcept {
        std::swap(a._data, b._data);
        std::swap(a._size, b._size);
        std::swap(a._capacity, b._capacity);
        std::swap(a._mapCapacity, b._mapCapacity);
        std::swap(a._mapped, b._mapped);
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
    // The bytes there is room for without growing: for a buffer on a
    // mapping, how far its pages have been faulted in.
    std::size_t Capacity() const noexcept { return _capacity; }
    void Clear() noexcept { _size = 0; }
    // Gives the memory back; the buffer is empty afterwards.
    void Release() noexcept {
        Free();
        _data = nullptr;
        _size = _capacity = _mapCapacity = 0;
        _mapped = false;
    }

private:
    static constexpr std::size_t kMapThreshold = 2u << 20;  // from here on: a mapping of its own
    static constexpr std::size_t kHugePage = 2u << 20;
    // The most a freed buffer leaves resident in the process (a multiple of kHugePage).
    static constexpr std::size_t kSpareLimit = 64u << 20;
    static constexpr std::size_t kPopulateStep = 4u << 20;

    void Free() noexcept {
        if (_mapped) KeepSpare(_data, _mapCapacity);
        else std::free(_data);
    }

    void Grow(std::size_t extra) {
        std::size_t wanted = _size + extra;
        if (wanted < _size) throw std::bad_alloc();
        if (_mapped && wanted <= _mapCapacity) {
            Populate(wanted);
            return;
        }
        const std::size_t held = _mapped ? _mapCapacity : _capacity;
        std::size_t next = held < 4096 ? 4096 : held * 2;
        if (next < wanted) next = wanted;
        if (next < kMapThreshold) {
            void* moved = std::realloc(_data, next);
            if (!moved) throw std::bad_alloc();
            _data = static_cast<char*>(moved);
            _capacity = next;
            return;
        }
        GrowMapped(next, wanted);
    }
    void GrowMapped(std::size_t next, std::size_t wanted);
    void Populate(std::size_t wanted) noexcept;

public:
    // Gives the spare mapping back to the system.
    static void ReleaseSpare() noexcept;
    // The size of the spare mapping (resident head and lazily freed tail).
    static std::size_t SpareCapacity() noexcept;

private:
    static void KeepSpare(char* data, std::size_t capacity) noexcept;

    char* _data = nullptr;
    std::size_t _size = 0;
    // For a mapping: _capacity is how far its pages have been faulted in
    // ahead of the writer, _mapCapacity its whole size.
    std::size_t _capacity = 0;
    std::size_t _mapCapacity = 0;
    bool _mapped = false;
};

}  // namespace Rov::Uridodu
