#ifndef TESSEL_SECTIONTABLE_H
#define TESSEL_SECTIONTABLE_H

#include "NumberText.h"
#include "Pixel.h"
#include "TesselFileWriter.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

// A panel's structure in a document as one table over its state: each row
// spells its key once and says how the value is written, read back and held
// to its control's range (documents come from outside). Writing follows the
// rows' order, which is the order documents keep; reading takes the keys in
// any order and ignores the ones no row names.
template <class State>
class SectionTable
{
public:
    using WriteValue = std::function<void(TesselFileWriter& writer, const QString& key, const State& state)>;
    using ReadValue = std::function<void(State& state, const QString& value)>;
    // A nested structure: written under key (0, or -1 when it failed, which
    // fails the section), read from just behind its start line up to its end.
    // A row without a type takes the structure whatever type it names.
    using WriteStructure = std::function<int(TesselFileWriter& writer, const QString& key, const State& state)>;
    using ReadStructure = std::function<void(TesselFileWriter& reader, State& state)>;
    // A nested structure its reader may decline, by its type or because the
    // state has nowhere to put it just now: true when it read the structure
    // whole, false to have it skipped.
    using TakeStructure = std::function<bool(TesselFileWriter& reader, const QString& type, State& state)>;

    struct Row
    {
        QString key;
        QString type; // nested structures only
        WriteValue writeValue;
        ReadValue readValue;
        WriteStructure writeStructure;
        ReadStructure readStructure;
        TakeStructure takeStructure;
    };

    SectionTable(std::initializer_list<Row> rows) : m_Rows(rows) {}
    explicit SectionTable(std::vector<Row> rows) : m_Rows(std::move(rows)) {}

    static Row Flag(const char* key, bool State::*member)
    {
        return Value(
            key, [member](TesselFileWriter& w, const QString& k, const State& s) { w.AddValue(k, s.*member); },
            [member](State& s, const QString& v) { s.*member = TesselFileWriter::atob(v); });
    }
    // A number held to [min, max] when read.
    static Row Number(const char* key, int State::*member, int min, int max)
    {
        return Value(
            key, [member](TesselFileWriter& w, const QString& k, const State& s) { w.AddValue(k, s.*member); },
            [member, min, max](State& s, const QString& v) { s.*member = NumberText::ToIntWithin(v, min, max); });
    }
    // A number taken as it reads, for the values that every reader of the
    // state checks itself.
    static Row Number(const char* key, int State::*member)
    {
        return Value(
            key, [member](TesselFileWriter& w, const QString& k, const State& s) { w.AddValue(k, s.*member); },
            [member](State& s, const QString& v) { s.*member = NumberText::ToInt(v); });
    }
    // A colour word, written as a decimal integer.
    static Row Color(const char* key, Pixel State::*member)
    {
        return Value(
            key, [member](TesselFileWriter& w, const QString& k, const State& s) { w.AddValue(k, (int)(s.*member)); },
            [member](State& s, const QString& v) { s.*member = Pixel(NumberText::ToIntWithin(v, 0, 0xFFFFFF)); });
    }
    static Row Value(const char* key, WriteValue write, ReadValue read)
    {
        return Value(QString::fromLatin1(key), std::move(write), std::move(read));
    }
    static Row Value(const QString& key, WriteValue write, ReadValue read)
    {
        Row row;
        row.key = key;
        row.writeValue = std::move(write);
        row.readValue = std::move(read);
        return row;
    }
    static Row Structure(const char* key, const char* type, WriteStructure write, ReadStructure read)
    {
        Row row;
        row.key = QString::fromLatin1(key);
        row.type = QString::fromLatin1(type);
        row.writeStructure = std::move(write);
        row.readStructure = std::move(read);
        return row;
    }

    static Row Optional(const char* key, WriteStructure write, TakeStructure take)
    {
        Row row;
        row.key = QString::fromLatin1(key);
        row.writeStructure = std::move(write);
        row.takeStructure = std::move(take);
        return row;
    }

    // 0, or -1 when the structure or one of its nested structures could not
    // be written.
    int Write(TesselFileWriter* writer, const QString& name, const QString& type, const State& state) const
    {
        int result = writer->StartStructure(name, type) == 0 ? 0 : -1;
        for (const Row& row : m_Rows) {
            if (row.writeStructure) {
                if (row.writeStructure(*writer, row.key, state) != 0)
                    result = -1;
            } else {
                row.writeValue(*writer, row.key, state);
            }
        }
        if (writer->FinishStructure() != 0)
            result = -1;
        return result;
    }

    // Reads the structure whose start line was just read; what it returns is
    // the reader's walk result.
    int Read(TesselFileWriter* reader, State& state) const
    {
        return reader->ReadStructure(
            [&](const QString& key, const QString& value) {
                for (const Row& row : m_Rows) {
                    if (row.readValue && row.key == key) {
                        row.readValue(state, value);
                        return;
                    }
                }
            },
            [&](const QString& key, const QString& type) {
                for (const Row& row : m_Rows) {
                    if (row.takeStructure && row.key == key)
                        return row.takeStructure(*reader, type, state);
                    if (row.readStructure && row.key == key && (row.type.isEmpty() || row.type == type)) {
                        row.readStructure(*reader, state);
                        return true;
                    }
                }
                return false;
            });
    }

    const std::vector<Row>& GetRows() const { return m_Rows; }

private:
    std::vector<Row> m_Rows;
};

#endif
