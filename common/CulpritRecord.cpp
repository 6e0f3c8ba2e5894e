/*
 * Wraps one stored culprit-log dictionary. Getters read typed members through the shared field
 * readers. Setters replace single members with insert_or_assign, so members this class does not
 * know, such as the analysis screen's own, are kept and written back.
 */
#include "common/CulpritRecord.h"

#include <algorithm>

#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"

namespace pellox {

namespace {

std::string withoutTabs(std::string text) {
    std::erase(text, '\t');
    return text;
}

}  // namespace

CulpritRecord::CulpritRecord(DateTime time, Value culprit)
    : m_fields(makeDictionary(
          {{RecordKey::Time, Value(time)}, {RecordKey::Culprit, std::move(culprit)}})) {}

CulpritRecord CulpritRecord::from(const Value& stored) {
    const Dictionary* fields = stored.dictionary();
    // A stored element that is not a dictionary gives an empty record, whose time() is then
    // absent.
    return fields ? CulpritRecord(*fields) : CulpritRecord();
}

std::optional<DateTime> CulpritRecord::time() const {
    return dateField(m_fields, RecordKey::Time);
}

std::string CulpritRecord::culprit(std::string_view fallback) const {
    return stringField(m_fields, RecordKey::Culprit, fallback);
}

void CulpritRecord::setCulprit(std::string_view culprit) {
    m_fields.insert_or_assign(std::string(RecordKey::Culprit), Value(culprit));
}

std::string CulpritRecord::displayName(std::string_view fallback) const {
    return withoutTabs(culprit(fallback));
}

bool CulpritRecord::posted() const {
    // Any non-zero integer counts as posted.
    return integerField(m_fields, RecordKey::Posted, 0) != 0;
}

void CulpritRecord::setPosted() {
    m_fields.insert_or_assign(std::string(RecordKey::Posted), Value(true));
}

bool CulpritRecord::sameBlame(const CulpritRecord& other) const {
    const auto mine = time();
    const auto theirs = other.time();
    // A record without a readable time never matches, not even another record without one.
    if (!mine || !theirs || *mine != *theirs) return false;
    // Both sides use the empty fallback, so a missing culprit and a non-text culprit both read ""
    // and compare equal.
    return culprit() == other.culprit();
}

}  // namespace pellox
