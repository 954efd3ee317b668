#pragma once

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
    struct Person
    {
        QString seria, number, family, name, father, street, city, company;
        bool male = true;
        QDate birthday;
        int house = 1;
        int flat = 1;
        bool town = true;
        QString socium;
    };

    bool loadList(const QString &file, QStringList *out, QString *error);
    bool loadTable(const QString &file, CsvTable *out, QString *error);
    QStringList column(const CsvTable &table, const QString &field) const;
    const QString &pick(const QStringList &list);
    Person makePerson();

    QDir m_sources;
    QRandomGenerator m_random;
    QStringList m_surnames, m_femaleSurnames, m_maleNames, m_femaleNames, m_malePatronymics, m_femalePatronymics, m_streets, m_cities;
    QStringList m_companies, m_departments, m_operations, m_mes;
    QList<QStringList> m_diagnoses; // CODE, M, F
    QHash<QString, QString> m_companyTerr;
    QHash<QString, QStringList> m_profilesOfDepartment;
    QList<Person> m_persons;
};

} // namespace db
