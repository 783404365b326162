// Reading through the data set: position, field list and look-up, types, text and dates.
#include "db_fixture.h"

namespace dbtest {
namespace {

using db::TDataSetState;
using db::TFieldType;

// Each test runs once per backend on a fresh, empty Customer table, with `ds` connected but still
// closed. A test fills the table through Seed() or Exec(), opens it with OpenQuery(), then reads
// or edits through `ds`. Saved values are checked with Stored(), which runs a new query on its own
// connection, so a value merely held in `ds` cannot pass for a saved one. Boolean() gives the
// expected type where the backends differ.
class DataSetTest : public DbTest {
protected:
    // What a BOOLEAN column reads as: MariaDB makes it TINYINT(1), a whole number.
    TFieldType Boolean() const { return Is("mariadb") ? TFieldType::ftInteger : TFieldType::ftBoolean; }
};

TEST_P(DataSetTest, OpensOnTheFirstRecordAndWalksToTheEnd) {
    Seed();
    OpenQuery(ds);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    ASSERT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "A001");
    EXPECT_EQ(ds.RecNo(), 1u);
    ds.Next();
    // Standing on the last record is not yet the end: with two rows, Eof() turns true only at the
    // second Next(), which finds nothing beyond A002.
    ASSERT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "A002");
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "A002");  // stays on the last record
    ds.First();
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "A001");
    EXPECT_EQ(ds.RecordCount(), 2u);
}

// Closed and empty look the same to Eof(), so a loop that runs until Eof() does nothing in either
// case; Active() tells them apart.
TEST_P(DataSetTest, EofWhenClosedOrEmpty) {
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(ds.Eof());
    // No Seed() comes before this, so the query opens with no rows.
    OpenQuery(ds);
    EXPECT_TRUE(ds.Active());
    EXPECT_TRUE(ds.Eof());
    // Without a current record every field reads empty; a date field as the date 0.
    EXPECT_EQ(ds.FieldByName("CustName").AsString(), "");
    EXPECT_TRUE(ds.FieldByName("CustName").IsNull());
    EXPECT_EQ(ds.FieldByName("StartDate").AsDateTime(), 0.0);
    // The date field above gives 0 without a record, but a text field has to parse its empty text,
    // and that fails.
    ExpectThrowMessage<rtl::EConvertError>([&] { ds.FieldByName("CustName").AsDateTime(); },
                                           "'' is not a valid date and time");
    ds.Close();
    EXPECT_TRUE(ds.Eof());
}

TEST_P(DataSetTest, FieldListAndFieldByName) {
    OpenQuery(ds);
    std::string expected;
    // N() puts each name in the letter case this backend reports. Every name ends in CR LF, the
    // last one too.
    for (const char* name :
         {"CustCode", "CustName", "Phone", "Remark", "StartDate", "Amount", "VisitAt", "Active", "Visits", "CallAt"})
        expected += N(name) + "\r\n";
    EXPECT_EQ(ds.FieldList(), expected);
    // Whole names, any letter case.
    EXPECT_EQ(ds.FieldByName("custcode").FieldName(), N("CustCode"));
    EXPECT_EQ(ds.FieldByName("CUSTCODE").FieldName(), N("CustCode"));
    // Parts of a name, a name with a letter too many and the empty name all fail, and the message
    // repeats the text exactly as it was asked for.
    for (const char* missing : {"Code", "Cust", "CustCodeX", ""}) {
        ExpectThrowMessage<rtl::EDatabaseError>([&] { ds.FieldByName(missing); },
                                                std::string("ADODataSet1: Field '") + missing + "' not found");
    }
    // Without a data set name the message loses its whole prefix, colon included.
    ds.SetName("");
    ExpectThrowMessage<rtl::EDatabaseError>([&] { ds.FieldByName("Code"); }, "Field 'Code' not found");
}

// The table is empty here, so types and sizes have to come from the description of the result, not
// from values.
TEST_P(DataSetTest, FieldsAreTypedFromTheResult) {
    OpenQuery(ds);
    // Size is the declared length for the VARCHAR columns, such as 20 for Phone, and 0 for the
    // rest, even for Amount, a DECIMAL(10,2).
    const struct {
        const char* name;
        TFieldType type;
        int size;
    } expected[] = {
        {"CustCode", TFieldType::ftString, 10}, {"CustName", TFieldType::ftString, 10},
        {"Phone", TFieldType::ftString, 20},    {"Remark", TFieldType::ftMemo, 0},
        {"StartDate", TFieldType::ftDate, 0},   {"Amount", TFieldType::ftBCD, 0},
        {"VisitAt", TFieldType::ftDateTime, 0}, {"Active", Boolean(), 0},
        {"Visits", TFieldType::ftInteger, 0},   {"CallAt", TFieldType::ftTime, 0},
    };
    for (const auto& e : expected) {
        const db::TField& f = ds.FieldByName(e.name);
        EXPECT_EQ(f.DataType(), e.type) << e.name;
        EXPECT_EQ(f.Size(), e.size) << e.name;
        EXPECT_FALSE(f.ReadOnly()) << e.name;
    }
}

TEST_P(DataSetTest, ValuesReadAsCodePage950Text) {
    // There is no column list, so the values must follow the column order of the fixture's CREATE
    // TABLE.
    Exec(
        u"INSERT INTO Customer VALUES ('A001', '王小明', NULL, '備註：第一行', '2024-01-05', 12.50,"
        u" '2024-01-05 13:14:15', TRUE, 3, '08:30:00')");
    OpenQuery(ds);
    // Texts are compared as code-page-950 bytes, hence B5() below. Amount loses its trailing zero:
    // 12.50 reads as "12.5".
    const struct {
        const char* name;
        const char* utf8;
    } expected[] = {
        {"CustCode", "A001"},
        {"CustName", "王小明"},
        {"Phone", ""},
        {"Remark", "備註：第一行"},
        {"StartDate", "2024/01/05"},
        {"Amount", "12.5"},
        {"VisitAt", "2024/01/05 13:14:15"},
        {"Active", Boolean() == TFieldType::ftBoolean ? "True" : "1"},
        {"Visits", "3"},
        {"CallAt", "08:30:00"},
    };
    for (const auto& e : expected) EXPECT_EQ(ds.FieldByName(e.name).AsString(), B5(e.utf8)) << e.name;
    // A NULL reads as "" like an empty text; IsNull() is what shows that it is NULL.
    EXPECT_TRUE(ds.FieldByName("Phone").IsNull());
    EXPECT_EQ(ds.FieldByName("StartDate").AsDateTime(), rtl::EncodeDate(2024, 1, 5));
    // A time is a fraction of a day: 13:14:15 is 47655 / 86400, about 0.5516. Such fractions are
    // rounded, so they are compared within 1e-9 of a day, less than a tenth of a millisecond;
    // whole dates are compared exactly.
    EXPECT_NEAR(ds.FieldByName("VisitAt").AsDateTime(), rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(13, 14, 15, 0),
                1e-9);
    EXPECT_NEAR(ds.FieldByName("CallAt").AsDateTime(), rtl::EncodeTime(8, 30, 0, 0), 1e-9);
}

TEST_P(DataSetTest, DatesFollowTheRegionalSettings) {
    Seed();
    rtl::FormatSettings dayFirst = rtl::FormatSettings::Default();
    dayFirst.DateSeparator = '-';
    // The "/" in the format stands for DateSeparator, so this pattern gives "05-01-2024" with
    // dashes.
    dayFirst.ShortDateFormat = "dd/MM/yyyy";
    OpenQuery(ds);
    db::TField& date = ds.FieldByName("StartDate");
    EXPECT_EQ(date.AsString(), "2024/01/05");
    // The query is not opened again: the same field formats its value anew at each read, with the
    // settings then in force.
    rtl::SetSystemFormatSettings(dayFirst);
    EXPECT_EQ(date.AsString(), "05-01-2024");

    // Under day-first settings a day-first text is read as such; a year-first one is refused.
    ds.Edit();
    date.SetAsString("06-02-2024");
    // The refused text leaves the value set just before, 6 February, and that is what Post()
    // saves.
    ExpectThrowMessage<rtl::EConvertError>([&] { date.SetAsString("2024-02-07"); }, "'2024-02-07' is not a valid date");
    ds.Post();
    // The default settings come back before Stored(), whose result is expected year first.
    rtl::SetSystemFormatSettings(rtl::FormatSettings::Default());
    EXPECT_EQ(Stored("A001", "StartDate"), "2024/02/06");

    // A data set may keep settings of its own.
    ds.SetFormatSettings(dayFirst);
    // The system settings are year first again, so the day-first text can only come from the data
    // set's own.
    EXPECT_EQ(date.AsString(), "06-02-2024");
    ds.UseSystemFormatSettings();
    EXPECT_EQ(date.AsString(), "2024/02/06");
}

TEST_P(DataSetTest, AZeroDateReadsAsNoDateAndIsKeptUntilReplaced) {
    if (!Is("mariadb")) GTEST_SKIP() << "only MariaDB stores 0000-00-00";
    Exec(u"INSERT INTO Customer (CustCode, StartDate, VisitAt) VALUES ('A001', '0000-00-00', '0000-00-00 00:00:00')");
    OpenQuery(ds);
    for (const char* name : {"StartDate", "VisitAt"}) {
        const db::TField& f = ds.FieldByName(name);
        EXPECT_TRUE(f.IsNull()) << name;
        EXPECT_EQ(f.AsString(), "") << name;
        EXPECT_EQ(f.AsDateTime(), 0) << name;
    }
    // Writing back the empty text it shows changes nothing; an edit of another field leaves it
    // as stored. (Clearing it stores no date: saving_test.cpp.)
    ds.Edit();
    ds.FieldByName("StartDate").SetAsString("");
    ds.FieldByName("VisitAt").SetAsString("");
    EXPECT_FALSE(ds.Modified());
    ds.FieldByName("Phone").SetAsString("1");
    ds.Post();
    // The server compares the date itself, because reading the field would show "" for a zero date
    // and for NULL alike. One row coming back proves both that the zero date was kept and that
    // Phone was saved.
    OpenQuery(ds, u"Select CustCode From Customer Where StartDate = '0000-00-00' And Phone = '1'");
    EXPECT_FALSE(ds.Eof());
    // A date given in its place is stored.
    OpenQuery(ds);
    // The full query is open again, as the one before it selected CustCode alone and had no
    // StartDate to edit.
    ds.Edit();
    ds.FieldByName("StartDate").SetAsDateTime(rtl::EncodeDate(2024, 6, 7));
    ds.Post();
    EXPECT_EQ(Stored("A001", "StartDate"), "2024/06/07");
}

TEST_P(DataSetTest, TextFieldConvertsToDateTime) {
    Exec(u"INSERT INTO Customer (CustCode, Phone, CustName) VALUES ('A001', '2024/01/05', 'abc')");
    OpenQuery(ds);
    // The text is parsed on reading, under the default year-first settings made in SetUp().
    EXPECT_EQ(ds.FieldByName("Phone").AsDateTime(), rtl::EncodeDate(2024, 1, 5));
    ExpectThrowMessage<rtl::EConvertError>([&] { ds.FieldByName("CustName").AsDateTime(); },
                                           "'abc' is not a valid date and time");
}

TEST_P(DataSetTest, AssigningTextConvertsOrFails) {
    Seed();
    OpenQuery(ds);
    ds.Edit();
    const struct {
        const char* field;
        const char* text;
        const char* message;
    } refused[] = {
        {"Visits", "x1", "'x1' is not a valid integer value"},
        {"Visits", "1.5", "'1.5' is not a valid integer value"},
        {"Amount", "1,5", "'1,5' is not a valid floating point value"},
        {"StartDate", "2024/13/45", "'2024/13/45' is not a valid date"},
        {"Active", "maybe",
         Boolean() == TFieldType::ftBoolean ? "'maybe' is not a valid boolean value"
                                            : "'maybe' is not a valid integer value"},
    };
    for (const auto& r : refused)
        ExpectThrowMessage<rtl::EConvertError>([&] { ds.FieldByName(r.field).SetAsString(r.text); }, r.message);
    // A text that fails to convert changes nothing, so after all the refusals the record still
    // counts as unmodified.
    EXPECT_FALSE(ds.Modified());

    ds.FieldByName("Visits").SetAsString("-42");
    ds.FieldByName("Amount").SetAsString("1234.5");
    const char* yes = Boolean() == TFieldType::ftBoolean ? "True" : "1";
    ds.FieldByName("Active").SetAsString(yes);
    ds.FieldByName("VisitAt").SetAsString("2024/03/04 05:06:07");
    ds.FieldByName("Phone").SetAsString("");
    // Seconds may be left out: "17:45" is stored as 17:45:00.
    ds.FieldByName("CallAt").SetAsString("17:45");
    ds.Post();
    EXPECT_EQ(Stored("A001", "Visits"), "-42");
    EXPECT_EQ(Stored("A001", "Amount"), "1234.5");
    EXPECT_EQ(Stored("A001", "Active"), yes);
    EXPECT_EQ(Stored("A001", "VisitAt"), "2024/03/04 05:06:07");
    EXPECT_EQ(Stored("A001", "Phone"), "");
    EXPECT_EQ(Stored("A001", "CallAt"), "17:45:00");
}

TEST_P(DataSetTest, FieldsNeedEditOrInsertState) {
    Seed();
    OpenQuery(ds);
    // An open data set is only browsing, and assigning to a field does not start an edit by
    // itself.
    ExpectThrowMessage<rtl::EDatabaseError>([&] { ds.FieldByName("Phone").SetAsString("1"); },
                                            "ADODataSet1: Dataset not in edit or insert mode");
    ds.Close();
    ExpectThrowMessage<rtl::EDatabaseError>([&] { ds.Edit(); },
                                            "ADODataSet1: Cannot perform this operation on a closed dataset");
}

TEST_P(DataSetTest, ExpressionColumnsAreReadOnly) {
    Seed();
    // NextVisit is computed, with no table column to write to. A001 has 3 visits, so it reads 4.
    OpenQuery(ds, u"Select CustCode, Visits + 1 AS NextVisit From Customer Order By CustCode");
    EXPECT_EQ(ds.FieldByName("NextVisit").AsString(), "4");
    EXPECT_TRUE(ds.FieldByName("NextVisit").ReadOnly());
    // Edit() is accepted despite the computed column; the refusal comes at the assignment to that
    // field.
    ds.Edit();
    ExpectThrowMessage<rtl::EDatabaseError>([&] { ds.FieldByName("NextVisit").SetAsString("9"); },
                                            "ADODataSet1: Field '" + N("NextVisit") + "' cannot be modified");
}

TEST_P(DataSetTest, RowsBeyondTheFirstBlockAreReadOnDemand) {
    // Rows run from R10001 with 1 visit to R11000 with 1000, so code, Visits and record number
    // check one another.
    Exec(u"INSERT INTO Customer (CustCode, Visits) VALUES " + NumberedRows(u'R', 1000));
    // Ordered by no key: the result as it stands, read in blocks as the moves reach them.
    OpenQuery(ds, u"Select * From Customer Order By Visits");
    // Reading by key would take another path than the one tested here, so the test stops if the
    // data set chose it.
    ASSERT_FALSE(ds.ReadsByKey());
    // Opening stands on record 1, so 699 moves lead to record 700, R10700.
    for (int i = 1; i < 700; ++i) ds.Next();
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "R10700");
    EXPECT_EQ(ds.RecNo(), 700u);
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("Visits").AsString(), "699");
    ds.Last();
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "R11000");
    // The count is asked for after Last() has reached the end of the result.
    EXPECT_EQ(ds.RecordCount(), 1000u);
}

TEST_P(DataSetTest, RowsOfSeveralMegabytesReadBackWholeBetweenShortOnes) {
    // Longer than the pieces the data set keeps its rows in, and growing past one while read.
    const std::u16string three(3u << 20, u'x'), five(5u << 20, u'y');
    Exec(u"INSERT INTO Customer (CustCode, Remark, Visits) VALUES ('A1', 'short', 1)");
    // A2 has short values on both sides of its long Remark, so a field read from the wrong place
    // in the row would show.
    Exec(u"INSERT INTO Customer (CustCode, CustName, Phone, Remark, Visits) VALUES ('A2', 'n2', 'p2', '" + three +
         u"', 2)");
    Exec(u"INSERT INTO Customer (CustCode, Phone, Remark, Visits) VALUES ('A3', 'p3', '" + five + u"', 3)");
    Exec(u"INSERT INTO Customer (CustCode, Visits) VALUES ('A4', 4)");
    OpenQuery(ds);
    const std::string expected[] = {"short", std::string(3u << 20, 'x'), std::string(5u << 20, 'y'), ""};
    for (int i = 0; i < 4; ++i, ds.Next()) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "A" + std::to_string(i + 1));
        // EXPECT_EQ would print both texts on a failure, up to 5 MB each; this prints only the
        // expression, and the trace gives the row.
        EXPECT_TRUE(ds.FieldByName("Remark").AsString() == expected[i]);
        EXPECT_EQ(ds.FieldByName("Visits").AsString(), std::to_string(i + 1));
    }
    // Going back after the whole result has been read checks that storing the later, longer rows
    // left the earlier ones intact.
    ds.First();
    ds.Next();
    EXPECT_EQ(ds.FieldByName("CustName").AsString(), "n2");
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), "p2");
    EXPECT_EQ(ds.FieldByName("Remark").AsString().size(), 3u << 20);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), "p3");
}

// This gives the tests above their backends; without it they would have no parameter to run with.
INSTANTIATE_TEST_SUITE_P(Backends, DataSetTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest
