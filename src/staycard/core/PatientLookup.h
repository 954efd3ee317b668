#pragma once

#include "HomeTerritory.h"

#include <QDate>
#include <QString>

#include <optional>

namespace dataset {
class DataSet;
class Table;
} // namespace dataset

namespace xbase {
class DbfRecord;
}

namespace staycard {

// Whose policy is looked up: the patient's number is keyed in 16 places, a representative's in the width of
// the base's NUMBER field (a fixed 10 would never match a base that keeps numbers in 16).
enum class PolicyHolder { Patient, Representative };
inline constexpr int kPatientNumberWidth = 16;

// The key of the "Seria+Number" index: the trimmed series right-aligned in 6, then blanks up to the width of
// the base's SERIA field (the index key holds the whole field), then the trimmed number right-aligned in
// `numberWidth`.
QString policyKey(const QString &seria, const QString &number, int numberWidth, int seriaWidth = 6);

// POLIS of a stay for the insurer code the base holds: four old two-digit codes are rewritten.
QString insurerCode(const QString &shcompany);

// BIRTHDAY of the base ("dd.mm.yyyy", day and month may be blank) as a date: 1 January of the year when the day
// or month is blank; nothing when the text is no date.
std::optional<QDate> baseBirthDate(const QString &birthday);

// The base's record of this policy, by its "Seria+Number" index with the key built for the base's own SERIA
// width; nothing when none or when the base is not open with that index.
std::optional<xbase::DbfRecord> findInsuredPerson(dataset::Table &polis, const QString &seria, const QString &number,
                                                  PolicyHolder holder);

// Copies the person of the base into the stay, which must be in edit.
void copyInsuredPerson(const xbase::DbfRecord &person, dataset::DataSet &stay);

// Copies the names and the birth date of the person of the base into the representative row, which must be in edit.
void copyRepresentative(const xbase::DbfRecord &person, dataset::DataSet &parents);

// SHCOMPANY of the uninsured pseudo-insurer of the home territory; empty when the insurers have none. The
// insurers' filter is as it was afterwards.
QString uninsuredInsurer(dataset::DataSet &company);

// Fills the current stay from the insured-persons base by its policy. A policy that is not there gives a local
// patient the uninsured pseudo-insurer and budget payment, and leaves an out-of-region patient as typed.
// False only when the stay could not be put into edit.
bool FindPacient(dataset::DataSet &stay, dataset::Table &polis, dataset::DataSet &company, bool local);

} // namespace staycard
