#pragma once

#include "core/value.h"

#include <QString>

namespace runtime {

// The field codec fieldkodec: one record (a value object whose members are
// the fields) between its clear and its stored form. Enciphered fields keep
// their length under a reversible cipher, signature fields are stored as a
// one-way signature (a number), and a checksum over the protected fields
// (stored values) shows a change made outside the program.
class FieldKodec
{
public:
    // Init: the built-in alphabet; the cipher's key from the settings store
    // key kKeySetting when it holds a positive whole number, else the key
    // records have always been stored with.
    FieldKodec();

    QString шифрованные; // comma list of the enciphered fields
    QString сигнатурные; // comma list of the signature fields
    QString защищенныекс; // comma list of the fields the checksum covers
    QString кс; // the field that holds the checksum
    QString сигнатура; // the signature generator: only whether it is empty counts
    QString шифрование_строка; // the cipher alphabet
    qint64 шифрование = 0; // the seed of the cipher's sequence
    bool удалена = false; // set by the caller: the record is marked deleted
    bool испорчена = false; // set by decoding: the checksum did not match

    // Assigning one record form derives the other.
    core::Value запись_кодированная() const { return m_coded; }
    void setЗапись_кодированная(const core::Value &record);
    core::Value запись_декодированная() const { return m_clear; }
    void setЗапись_декодированная(const core::Value &record);

    // A converted copy of the record: an absent or empty mode decodes, any
    // other mode encodes. Null gives null.
    core::Value _кодек_(const core::Value &record, const core::Value &mode = {});
    // One text enciphered (mode not empty) or deciphered.
    core::Value _кодек_шифрованные(const core::Value &value, const core::Value &mode);
    // Encoding: the signature of a text (0 for empty text); decoding: empty
    // text for an empty value, else nine "*".
    core::Value _кодек_сигнатурные(
        const core::Value &value, const core::Value &mode, const core::Value &generator = {});
    // The signature a protected field adds to the checksum.
    core::Value _кодек_защищенныекс(const core::Value &value, const core::Value &mode = {});
    // The password signature, with an optional tap list.
    static double isys2007(const QString &text, const QString &taps = {});

    static const QString kAlphabet;
    static const qint64 kDefaultKey;
    static const QString kKeySetting;

private:
    bool m_assigning = false; // запись_assign_this
    core::Value m_coded;
    core::Value m_clear;
};

} // namespace runtime
