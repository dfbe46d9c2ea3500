#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

// Bytes that must not outlive their use (a password's UTF-8, a database key): wiped from memory
// when destroyed or replaced, moved but never copied.
class SecretBytes final {
public:
    SecretBytes() = default;
    explicit SecretBytes(QByteArrayView bytes);
    // The text's UTF-8; the conversion's own buffer is wiped too.
    static SecretBytes utf8(const QString& text);
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();

    const char* data() const { return m_data.get(); }
    qsizetype size() const { return m_size; }
    QByteArrayView view() const { return {m_data.get(), m_size}; }
    bool isEmpty() const { return m_size == 0; }
    SecretBytes copy() const { return SecretBytes(view()); }

    // Wipes a buffer the program no longer needs (a QByteArray of its own, not shared).
    static void wipe(void* data, std::size_t size);

private:
    void clear();
    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
};
