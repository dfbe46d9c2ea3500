/*
 * Keeps a secret in a heap buffer owned by a unique_ptr and zeroes it with sodium_memzero before
 * the buffer is released, whether by destruction, move-assignment or clear(); a move hands the
 * buffer over and leaves the source with size 0.
 */
#include "core/SecretBytes.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <utility>

// At least one byte is allocated, so even an empty secret has a non-null buffer, while m_size
// keeps the real length (0 in that case).
SecretBytes::SecretBytes(QByteArrayView bytes) : m_data(new char[std::size_t(std::max<qsizetype>(bytes.size(), 1))]), m_size(bytes.size())
{
    if (m_size > 0)
        std::memcpy(m_data.get(), bytes.data(), std::size_t(m_size));
}

SecretBytes SecretBytes::utf8(const QString& text)
{
    QByteArray encoded = text.toUtf8();
    SecretBytes result(encoded);
    wipe(encoded.data(), std::size_t(encoded.size()));
    return result;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0))
{
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        clear();
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

SecretBytes::~SecretBytes()
{
    clear();
}

void SecretBytes::clear()
{
    if (m_data)
        wipe(m_data.get(), std::size_t(m_size));
    m_data.reset();
    m_size = 0;
}

void SecretBytes::wipe(void* data, std::size_t size)
{
    if (data && size > 0)
        sodium_memzero(data, size);
}
