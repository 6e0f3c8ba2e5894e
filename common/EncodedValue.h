#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "common/Value.h"

namespace pellox {

// A value's encoded bytes (ValueCodec's form, version byte first), kept in whatever buffer holds
// them, such as the one a long reply was received into, so that they are never copied out of it.
class EncodedValue {
public:
    EncodedValue() = default;
    // Takes `bytes` over.
    explicit EncodedValue(Data bytes) {
        auto held = std::make_shared<const Data>(std::move(bytes));
        m_data = held->data();
        m_size = held->size();
        m_owner = std::move(held);
    }
    // `data` lies in what `owner` keeps alive.
    EncodedValue(std::shared_ptr<const void> owner, const std::uint8_t* data, std::size_t size)
        : m_owner(std::move(owner)), m_data(data), m_size(size) {}

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    std::shared_ptr<const void> m_owner;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// Told as an encoded value arrives, so that it can be checked while the rest is on its way: the
// first `have` of the `size` bytes of the tagged value (ValueCodec's form after its version byte)
// are at `bytes`, which stay where they are until the call that fetches returns.
using EncodedProgress =
    std::function<void(const std::uint8_t* bytes, std::size_t have, std::size_t size)>;

}  // namespace pellox
