#pragma once

#include <QObject>
#include <QString>

namespace dataset {
class Query;
class Table;
} // namespace dataset

namespace db {

// The second data module: the statements of the identification answer, the sheet check that tells whether
// a stay is paid by the fund, and the fund's list of medical organisations.
class TDM : public QObject
{
    Q_OBJECT

public:
    explicit TDM(QObject *parent = nullptr);

    dataset::Query *MTLIdent() const { return m_mtlIdent; }
    dataset::Query *identLpu() const { return m_identLpu; }
    dataset::Query *upStac() const { return m_upStac; }
    dataset::Query *upStac2() const { return m_upStac2; }
    dataset::Query *upPar() const { return m_upPar; }
    dataset::Table *OUTF() const { return m_outf; }
    dataset::Table *Mo() const { return m_mo; }

    // Where the opening points the module: the data directory and the fund's reference directory.
    void setDirectories(const QString &dataDir, const QString &omsDir);

private:
    dataset::Query *m_mtlIdent;
    dataset::Query *m_identLpu;
    dataset::Query *m_upStac;
    dataset::Query *m_upStac2;
    dataset::Query *m_upPar;
    dataset::Table *m_outf;
    dataset::Table *m_mo;
};

} // namespace db
