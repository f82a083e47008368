#pragma once

#include <utility>

// Owns one resource of a kind that Policy describes and releases it when it goes. Move-only.
// A policy gives the raw type (`Type`), the value that means "none" (`Empty()`), whether a value
// is held (`IsValid`) and how to release one (`Close`).
template <typename Policy>
class UniqueResource {
public:
    using Type = typename Policy::Type;

    UniqueResource() noexcept = default;
    explicit UniqueResource(Type value) noexcept : value_(value) {}
    ~UniqueResource() { reset(); }

    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    Type get() const noexcept { return value_; }
    bool valid() const noexcept { return Policy::IsValid(value_); }
    explicit operator bool() const noexcept { return valid(); }

    // For functions that hand out a new resource through an output argument; releases what was held.
    Type* put() noexcept {
        reset();
        return &value_;
    }
    Type release() noexcept { return std::exchange(value_, Policy::Empty()); }
    void reset(Type value = Policy::Empty()) noexcept {
        if (valid()) {
            Policy::Close(value_);
        }
        value_ = value;
    }

private:
    Type value_ = Policy::Empty();
};
