// A second desk working on the same data directory, driven by the sharing tests:
//   StayLockHelper DIR lock ID   edits the stay ID (holding its record lock), says "locked", waits for a line on
//                                stdin, writes it into FAMILY, posts and says "posted"
//   StayLockHelper DIR ids N     takes N stay identifiers from the counter, one a line
#include "TData.h"

#include "DataSet.h"
#include "Field.h"
#include "Table.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    QTextStream out(stdout);
    db::TData data(args.at(1));
    data.DataModuleCreate();
    if (!data.OpenFileBase()) {
        out << "open failed: " << data.errorString() << Qt::endl;
        return 3;
    }
    if (args.at(2) == u"ids") {
        for (int i = 0, n = args.at(3).toInt(); i < n; ++i) {
            const qint64 id = data.nextStayId();
            if (id <= 0) {
                out << "failed: " << data.errorString() << Qt::endl;
                return 3;
            }
            out << id << Qt::endl;
        }
        return 0;
    }
    dataset::Table *stays = data.stacion();
    stays->cancelRange();
    if (!stays->locate(u"ID"_s, {args.at(3).toLongLong()}) || !stays->edit()) {
        out << "edit failed: " << stays->errorString() << Qt::endl;
        return 3;
    }
    out << "locked" << Qt::endl;
    QTextStream in(stdin);
    const QString family = in.readLine();
    stays->fieldByName(u"FAMILY"_s)->setAsString(family);
    if (!stays->post() || !stays->flushBuffers()) {
        out << "post failed: " << stays->errorString() << Qt::endl;
        return 3;
    }
    out << "posted" << Qt::endl;
    return 0;
}
