/*
 * Builds, once on first use, the table of lookup fields that data sets show beside stored codes.
 * Each entry names the data set and field, the reference data set holding the key, the field shown
 * and a display width. lookupDef finds an entry by exact data set name and case-insensitive field
 * name.
 */
#include "Lookups.h"

using namespace Qt::StringLiterals;

namespace db {

const QList<LookupDef> &lookupDefs()
{
    // A static initialised by a lambda, so the list is built once and every call returns the same
    // objects. Pointers returned by lookupDef therefore stay valid.
    static const QList<LookupDef> defs = [] {
        QList<LookupDef> list;
        const auto add = [&list](const QString &ds, const QString &field, const QString &reference,
                                 const QString &key, const QString &shown, int size) -> LookupDef & {
            LookupDef lookup;
            lookup.dataSet = ds;
            lookup.field = field;
            // The default lookup field name is the lower-cased field plus "_lst"; for example, OBL
            // gives obl_lst. Several entries below replace this default.
            lookup.lookupField = field.toLower() + u"_lst"_s;
            lookup.reference = reference;
            lookup.keyField = key;
            lookup.shownField = shown;
            lookup.size = size;
            list.append(lookup);
            // Returning a reference to the last element lets the caller adjust the entry it just
            // added. That reference is only used before the next append, which may reallocate the
            // list.
            return list.last();
        };
        add(u"Stacion"_s, u"OBL"_s, u"Terr_Query"_s, u"KOD_T"_s, u"NAIM"_s, 30);
        add(u"Stacion"_s, u"POLIS"_s, u"Company"_s, u"SHCOMPANY"_s, u"COMPANY"_s, 60);
        add(u"Stacion"_s, u"KATEGOR"_s, u"Kategory"_s, u"VALUES"_s, u"NAME"_s, 60).listFields = u"NAME;VALUES"_s;
        add(u"Stacion"_s, u"SOCIUM"_s, u"Socium"_s, u"NSOCIUM"_s, u"SOCIUM"_s, 50).rows = 12;
        add(u"Stacion"_s, u"NAPRAVLEN"_s, u"Naprav"_s, u"KOD"_s, u"NAIM"_s, 80);
        add(u"Stacion"_s, u"OTDELENIE"_s, u"Otdel"_s, u"TIP"_s, u"NAME"_s, 41);
        // The card lists the department's profiles from nastr.dbf; their names come from the 24-hour profiles.
        auto &profile = add(u"Stacion"_s, u"PROFILE"_s, u"QKoiki"_s, u"TIP"_s, u"PROFIL"_s, 79);
        profile.list = u"Nastr"_s;
        profile.listFields = u"lst_koika"_s;
        add(u"Stacion"_s, u"TRAVMA"_s, u"Travma"_s, u"ID"_s, u"NAME"_s, 50);
        add(u"Stacion"_s, u"BL1_POVOD"_s, u"LstBl"_s, u"ID"_s, u"NAIM"_s, 80).rows = 5;
        add(u"Stacion"_s, u"CONSENT"_s, u"Consent"_s, u"CODE"_s, u"NCONSENT"_s, 40);
        auto &document = add(u"Stacion"_s, u"DOKUMENT"_s, u"LstDoc"_s, u"KOD"_s, u"NAME"_s, 200);
        document.lookupField = u"LST_DOCUM"_s;
        add(u"Stacion"_s, u"F_STREET"_s, u"FStreet"_s, u"CODE"_s, u"NAIM"_s, 30).rows = 14;
        add(u"Stacion"_s, u"F_NPUNKT"_s, u"FNpunkt"_s, u"CODE"_s, u"NAME"_s, 30).rows = 19;
        add(u"Stacion"_s, u"F_OKSM"_s, u"F_OKSM"_s, u"KOD"_s, u"NAME"_s, 250).rows = 20;
        // The selectors offer part of a reference book; the stored code may be any of it.
        add(u"Stacion"_s, u"F_STATUS"_s, u"FStatus"_s, u"KOD"_s, u"NAME"_s, 25).list = u"F_STATUS"_s;
        add(u"Stacion"_s, u"F_DOCS"_s, u"FDocs"_s, u"C_DOC"_s, u"NAIM_PFR"_s, 16).list = u"F_DOCS"_s;
        add(u"Stacion"_s, u"F_DELEGAT"_s, u"FDelegat"_s, u"CODE"_s, u"NAIM"_s, 60).list = u"F_DELEGAT"_s;
        add(u"Parents"_s, u"OBL"_s, u"Terr_Query"_s, u"KOD_T"_s, u"NAIM"_s, 30);
        add(u"Operat"_s, u"OPERATION"_s, u"LstOper"_s, u"ID"_s, u"NAME"_s, 40).lookupField = u"textOper"_s;
        add(u"Operat"_s, u"COMPLIC"_s, u"Compoper"_s, u"ID"_s, u"NAME"_s, 170).lookupField = u"textComplic"_s;
        add(u"Operat"_s, u"ANAESTHES"_s, u"Anest"_s, u"ID"_s, u"NAME"_s, 150).lookupField = u"textAnaest"_s;
        // Sets addsField to false on the three Operat entries just added (operation, complication,
        // anaesthesia). This relies on them being the last three appended, so an entry inserted
        // before this loop would shift which entries are marked.
        for (qsizetype i = list.size() - 3; i < list.size(); ++i)
            list[i].addsField = false;
        add(u"MTL"_s, u"OTDELENIE"_s, u"Otdel"_s, u"TIP"_s, u"NAME"_s, 41);
        auto &sheetProfile = add(u"MTL"_s, u"PROFILE"_s, u"QKoiki"_s, u"TIP"_s, u"PROFIL"_s, 79);
        sheetProfile.list = u"Nastr"_s;
        sheetProfile.listFields = u"lst_koika"_s;
        add(u"MTL"_s, u"VR_SPEC"_s, u"VrSpec"_s, u"CODE"_s, u"NAIM"_s, 50);
        add(u"Mtlusl"_s, u"USLUG"_s, u"LstUsl"_s, u"id"_s, u"name"_s, 250);
        // Both Mtlusl and MTLUSL are listed because lookupDef compares dataSet case-sensitively.
        add(u"MTLUSL"_s, u"USLUG"_s, u"LstUsl"_s, u"id"_s, u"name"_s, 250).lookupField = u"usl_name"_s;
        add(u"Nastr"_s, u"ID_KOIKI"_s, u"QKoiki"_s, u"TIP"_s, u"PROFIL"_s, 79).lookupField = u"lst_koika"_s;
        add(u"ToDayQuery"_s, u"KOIKI"_s, u"LstKoiki"_s, u"TIP"_s, u"PROFIL"_s, 79);
        add(u"Query_Stac"_s, u"PROFILE"_s, u"LstKoiki"_s, u"TIP"_s, u"OMS"_s, 3).lookupField = u"Profile_OMS"_s;
        return list;
    }();
    return defs;
}

const LookupDef *lookupDef(const QString &dataSet, const QString &field)
{
    // A linear scan in which the first matching entry wins.
    for (const LookupDef &lookup : lookupDefs())
        if (lookup.dataSet == dataSet && lookup.field.compare(field, Qt::CaseInsensitive) == 0)
            return &lookup;
    return nullptr;
}

} // namespace db
