#pragma once

#include "BedDays.h"
#include "CsvTable.h"

#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QString>

#include <functional>

namespace db {

// Invents insured persons and their hospital stays for the demo directory from the demo sources
// (name lists, diagnoses, insurers, departments, standards of care).
class DemoPeople
{
public:
    // Told how far a long write has come.
    using Progress = std::function<void(const QString &)>;

    DemoPeople(const QDir &sources, quint32 seed);

    bool load(QString *error);
    bool writePolis(const QString &path, int count, const Progress &progress, QString *error);
    // Stays of every hospital type with their sheets, operations, deaths and representatives.
    bool writeStays(const QString &dataDir, const QString &lpuCode, int count, qint64 *lastId,
                    const Progress &progress, QString *error);

private:
    struct Locality
    {
        QString punct, district;
        bool town = true;
    };
    struct Person
    {
        QString seria, number, family, name, father, street, city, district, company;
        bool male = true;
        QDate birthday;
        int house = 1;
        int flat = 1;
        bool town = true;
        QString socium;
    };
    struct Diagnosis
    {
        QString code;
        bool men = true, women = true;       // allowed for the sex
        bool adults = true, children = true; // paid by the fund for the age group
    };
    // A standard of care (MES) the demo treats by, with what a stay under it needs to pass the card check.
    struct Standard
    {
        QString code;
        int type = 1;        // the hospital type its first digit names
        int profile = 0;     // the bed profile its second and third digits name
        int department = -1; // the 24-hour department with that profile; -1 for the other types
        int days = 1;        // SROK: the stay is not longer
        int minAge = 18, maxAge = 150;
        bool womenOnly = false;
        QList<int> diagnoses; // into m_diagnoses: codes of its list the fund pays for that age group
    };
    // Who is treated by which standard for what.
    struct Treatment
    {
        const Person *person = nullptr;
        const Standard *standard = nullptr;
        QString diagnosis;
    };

    bool loadList(const QString &file, QStringList *out, QString *error);
    bool loadTable(const QString &file, CsvTable *out, QString *error);
    QStringList column(const CsvTable &table, const QString &field) const;
    bool loadStandards(const CsvTable &mes, const CsvTable &nozolog, QString *error);
    const QString &pick(const QStringList &list);
    Person makePerson();
    Treatment treat(int type, const QDate &in);
    QDate workingDayFrom(QDate date, int step) const;

    QDir m_sources;
    QRandomGenerator m_random;
    QStringList m_surnames, m_femaleSurnames, m_maleNames, m_femaleNames, m_malePatronymics, m_femalePatronymics,
        m_streets;
    QStringList m_companies, m_operations, m_injuries;
    QList<Locality> m_localities;
    QList<Diagnosis> m_diagnoses;
    QList<Standard> m_standards;
    Holidays m_holidays;
    QHash<QString, QString> m_companyTerr;
    QList<Person> m_persons;
};

} // namespace db
