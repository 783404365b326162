// Writing records back: the Edit/Append/Post/Cancel rules, optimistic updates between two
// connections, and values that must arrive exactly as given (sizes: saving_test.cpp).
#include "db_fixture.h"

namespace dbtest {
namespace {

using db::TDataSetState;

// Expected both when another user has changed the same column and when the row has been deleted:
// in either case the post finds no row that still matches what was read.
constexpr const char* kRowNotLocated =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";

// The tests run once for each backend in kBackends. Where a backend needs other data or SQL, the
// test asks Is() or GetParam().name.
class PostingTest : public DbTest {
protected:
    // A second user: a connection and customer query of its own.
    using OtherUser = testsupport::OtherClerk;
};

TEST_P(PostingTest, EditInEditOrInsertStateDoesNothing) {
    Seed();
    OpenQuery(ds);
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("111");
    // A second Edit must not reload the record, or the unsaved 111 would be lost.
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), "111");
    ds.Append();
    ds.FieldByName("CustCode").SetAsString("A009");
    // In an insertion, Edit must keep dsInsert. Turning to dsEdit would make the later post look
    // for a stored row that does not exist yet.
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "A009");
}

// Seed() is left out on purpose: with no current record to change, Edit falls through to an
// insertion, and the posted row then becomes the current one.
TEST_P(PostingTest, EditOnAnEmptyDataSetStartsANewRecord) {
    OpenQuery(ds);
    ASSERT_TRUE(ds.Eof());
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    ds.FieldByName("CustCode").SetAsString("N001");
    ds.FieldByName("CustName").SetAsString(B5("新客戶"));
    ds.Post();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "N001");
    EXPECT_EQ(Stored("N001", "CustName"), B5("新客戶"));
}

TEST_P(PostingTest, AppendPostsAPendingChangeFirst) {
    Seed();
    OpenQuery(ds);
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("111");
    ds.Append();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), "");  // the new record
    // Read from the database, not from the dataset, so this shows that Append really sent the edit
    // before it moved to the new record.
    EXPECT_EQ(Stored("A001", "Phone"), "111");
    // A pending insertion with values is posted too.
    ds.FieldByName("CustCode").SetAsString("A003");
    // A003 has a value assigned, so leaving it posts it. An insertion with nothing assigned would
    // be dropped instead.
    ds.Append();
    ds.FieldByName("CustCode").SetAsString("A004");
    ds.Post();
    EXPECT_EQ(Stored("A003", "CustCode"), "A003");
    EXPECT_EQ(Stored("A004", "CustCode"), "A004");
    // The two seeded rows plus A003 and A004.
    EXPECT_EQ(ds.RecordCount(), 4u);
}

TEST_P(PostingTest, AppendDropsAnUntouchedEditOrInsertion) {
    Seed();
    OpenQuery(ds);
    ds.Edit();
    ds.Append();  // nothing changed: cancelled, nothing sent
    ds.Append();  // an untouched new record is dropped as well
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    ds.Cancel();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "A001");  // back where it stood
    // Still the two seeded rows: neither dropped insertion was counted or left behind.
    EXPECT_EQ(ds.RecordCount(), 2u);
}

TEST_P(PostingTest, CancelDiscardsTheChanges) {
    Seed();
    OpenQuery(ds);
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("111");
    ds.Cancel();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), "02-1234");
    // The dataset going back to the old phone does not prove that nothing was sent, so the stored
    // row is checked as well.
    EXPECT_EQ(Stored("A001", "Phone"), "02-1234");
}

TEST_P(PostingTest, FailedInsertStaysInInsertStateAndPostsLater) {
    Seed();
    OpenQuery(ds);
    ds.Append();
    ds.FieldByName("CustCode").SetAsString("A001");  // taken
    ds.FieldByName("CustName").SetAsString(B5("重複"));
    try {
        ds.Post();
        ADD_FAILURE() << "a duplicate key was accepted";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_FALSE(e.Message().empty());
        EXPECT_NE(e.Message().back(), '.');
    }
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    // The refused values stay in the record, so correcting the key alone is enough for the next
    // post.
    EXPECT_EQ(ds.FieldByName("CustName").AsString(), B5("重複"));
    ds.FieldByName("CustCode").SetAsString("A003");
    ds.Post();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Stored("A003", "CustName"), B5("重複"));
    // The refused insertion must not have written its name over the row that already owns the key.
    EXPECT_EQ(Stored("A001", "CustName"), B5("王小明"));
}

TEST_P(PostingTest, FailedEditStaysInEditStateAndPostsLater) {
    Seed();
    OpenQuery(ds);
    // Moves to A002, so that changing its key to A001 collides with another row.
    ds.Next();
    ds.Edit();
    ds.FieldByName("CustCode").SetAsString("A001");  // taken
    ds.FieldByName("Phone").SetAsString("999");
    EXPECT_THROW(ds.Post(), rtl::EDatabaseError);
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    // Puts the key back to the value that was read, which leaves the phone as the only change for
    // the second post.
    ds.FieldByName("CustCode").SetAsString("A002");
    ds.Post();
    EXPECT_EQ(Stored("A002", "Phone"), "999");
    EXPECT_EQ(Stored("A001", "Phone"), "02-1234");
}

TEST_P(PostingTest, UnchangedEditSendsNothing) {
    Seed();
    OpenQuery(ds);
    OtherUser other;
    other.ds.Edit();
    other.ds.FieldByName("Phone").SetAsString("555");
    other.ds.Post();
    // Assigning what the fields already show changes nothing, so nothing is checked or sent.
    ds.Edit();
    for (std::size_t i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).SetAsString(ds.Fields(i).AsString());
    // Modified depends on whether a value differs from the one read, not on whether a field was
    // assigned.
    EXPECT_FALSE(ds.Modified());
    ds.Post();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    // The dataset still holds the phone it read before the other user saved. Had the post written
    // that back, 555 would be gone.
    EXPECT_EQ(Stored("A001", "Phone"), "555");
}

TEST_P(PostingTest, TwoUsersChangingTheSameColumn) {
    Seed();
    OpenQuery(ds);
    // The second user must read the row before the first one posts. Only then does it hold the old
    // phone 02-1234, which no longer matches the stored 111.
    OtherUser other;
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("111");
    ds.Post();
    other.ds.Edit();
    other.ds.FieldByName("Phone").SetAsString("222");
    ExpectThrowMessage<rtl::EDatabaseError>([&] { other.ds.Post(); }, kRowNotLocated);
    EXPECT_EQ(other.ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(Stored("A001", "Phone"), "111");
}

TEST_P(PostingTest, TwoUsersChangingDifferentColumns) {
    Seed();
    OpenQuery(ds);
    OtherUser other;
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("111");
    ds.Post();
    other.ds.Edit();
    other.ds.FieldByName("Remark").SetAsString(B5("另一位"));
    other.ds.Post();
    // The second user's copy of the phone is stale too, yet that is no conflict, because only the
    // column this user changed is checked. The update must also leave the phone out, or it would
    // bring back 02-1234.
    EXPECT_EQ(Stored("A001", "Phone"), "111");
    EXPECT_EQ(Stored("A001", "Remark"), B5("另一位"));
}

TEST_P(PostingTest, DeletedRowCannotBeLocated) {
    Seed();
    OpenQuery(ds);
    // Deleted behind the dataset's back after it was opened, so the record can still be edited
    // there and the loss shows only at the post.
    Exec(u"DELETE FROM Customer WHERE CustCode = 'A001'");
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("111");
    ExpectThrowMessage<rtl::EDatabaseError>([&] { ds.Post(); }, kRowNotLocated);
}

TEST_P(PostingTest, TraditionalChineseRoundTrips) {
    OpenQuery(ds);
    ds.Append();
    ds.FieldByName("CustCode").SetAsString("C001");
    ds.FieldByName("CustName").SetAsString(B5("台灣精密"));
    ds.FieldByName("Remark").SetAsString(B5("月結60天，每週二、五送貨；「急件」優先"));
    ds.Post();
    EXPECT_EQ(Stored("C001", "CustName"), B5("台灣精密"));
    EXPECT_EQ(Stored("C001", "Remark"), B5("月結60天，每週二、五送貨；「急件」優先"));
    // A long text arrives whole, however many pieces the driver hands it out in.
    std::string longRemark;
    // Every hundredth character is a line break: 2970 Chinese characters and 30 breaks, which
    // makes 8940 bytes in UTF-8 and 5970 in code page 950.
    for (int i = 0; i < 3000; ++i) longRemark += i % 100 == 99 ? "\n" : "測";
    ds.Edit();
    ds.FieldByName("Remark").SetAsString(B5(longRemark));
    ds.Post();
    EXPECT_EQ(Stored("C001", "Remark"), B5(longRemark));
    // Stored as the characters themselves, so other programs and queries see them too.
    OpenQuery(ds, u"Select CustCode From Customer Where CustName = '台灣精密'");
    ASSERT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("CustCode").AsString(), "C001");
}

TEST_P(PostingTest, CharacterOutsideCodePage950SurvivesAnEditOfAnotherField) {
    Exec(u"INSERT INTO Customer (CustCode, CustName, Phone) VALUES ('U001', '\U0001F600甲', '1')");
    OpenQuery(ds);
    db::TField& name = ds.FieldByName("CustName");
    // Code page 950 has no place for the emoji, so it reads as a question mark. The text shown is
    // therefore not the text stored.
    EXPECT_EQ(name.AsString(), B5("?甲"));
    ds.Edit();
    name.SetAsString(name.AsString());  // as the record binding writes every bound field back
    ds.FieldByName("Phone").SetAsString("2");
    ds.Post();
    // Searching by the original emoji proves that the name was left out of the update. Had the
    // assigned "?甲" counted as a change, the stored emoji would have been replaced and no row
    // found.
    OpenQuery(ds, u"Select Phone From Customer Where CustName = '\U0001F600甲'");
    ASSERT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), "2");
}

TEST_P(PostingTest, ValuesBeyondTheRoomTheirColumnsDeclareReadBackWhole) {
    // Twenty characters of four and three bytes in a column of twenty; SQLite also keeps a
    // text longer than its column.
    std::u16string phone;
    // Each emoji takes two UTF-16 units and four UTF-8 bytes. With the five characters added
    // below, the phone has 20 characters but 35 units and 75 bytes, so a buffer sized by the
    // declared 20 would be too small.
    for (int i = 0; i < 15; ++i) phone += u"\U0001F600";
    phone += u"甲甲甲甲甲";
    const bool keepsAnything = std::string(GetParam().name) == "sqlite";
    // For SQLite the name has 54 characters in a column declared for ten; the other backends get
    // exactly ten.
    const std::u16string name =
        keepsAnything ? u"abcdefghij-abcdefghij-abcdefghij-abcdefghij-abcdefghij" : u"abcdefghij";
    // Inserted by SQL, because a field refuses a text longer than its size and cannot carry the
    // emoji in code page 950.
    Exec(u"INSERT INTO Customer (CustCode, CustName, Phone) VALUES ('L001', '" + name + u"', '" + phone + u"')");
    OpenQuery(ds);
    // One question mark for each emoji, not one for each half of its surrogate pair.
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), std::string(15, '?') + B5("甲甲甲甲甲"));
    EXPECT_EQ(ds.FieldByName("CustName").AsString(), rtl::Utf16ToUtf8(name));
    // A post of other fields of the row leaves them as they were.
    ds.Edit();
    ds.FieldByName("Visits").SetAsString("5");
    ds.FieldByName("Remark").SetAsString("r");
    ds.Post();
    OpenQuery(ds, u"Select Visits From Customer Where Phone = '" + phone + u"' And CustName = '" + name + u"'");
    ASSERT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("Visits").AsString(), "5");
}

TEST_P(PostingTest, ValuesFullOfQuotesAndSqlAreStoredVerbatim) {
    Seed();
    const std::string nasty = "O'Brien \"x\"; DROP TABLE Customer; --";
    // Seven characters, so it fits the ten of the key column while still holding both kinds of
    // quote, a semicolon and a comment mark.
    const std::string code = "Q'1\";--";
    OpenQuery(ds);
    ds.Edit();
    ds.FieldByName("Remark").SetAsString(nasty);
    ds.Post();
    ds.Append();
    ds.FieldByName("CustCode").SetAsString(code);
    ds.FieldByName("Remark").SetAsString("'); DELETE FROM Customer; --");
    ds.Post();
    EXPECT_EQ(Stored("A001", "Remark"), nasty);
    EXPECT_EQ(Stored(code, "Remark"), "'); DELETE FROM Customer; --");
    // A002 was not touched by either post, so finding it shows that neither the DROP nor the
    // DELETE inside the values was run.
    EXPECT_EQ(Stored("A002", "CustCode"), "A002");
    // And an edit that finds the row by such a key.
    OpenQuery(ds);
    ds.Last();
    // Stops the test if the last row is another one, since the edit below would then prove nothing
    // about finding a row by a key with quotes.
    ASSERT_EQ(ds.FieldByName("CustCode").AsString(), code);
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("ok");
    ds.Post();
    EXPECT_EQ(Stored(code, "Phone"), "ok");
}

// A result read as it stands (ordered by no key) keeps its statement open on the reading link
// while the clerk saves on the main one.
TEST_P(PostingTest, PostGoesThroughWhileTheResultIsStillBeingRead) {
    Exec(u"INSERT INTO Customer (CustCode, Visits) VALUES " + NumberedRows(u'R', 1000));
    const std::u16string asItStands = u"Select * From Customer Order By Visits";
    OpenQuery(ds, asItStands);  // has read the first rows only
    // A result read by key would not exercise the open statement this test is about, so the way of
    // reading is made a precondition.
    ASSERT_FALSE(ds.ReadsByKey());
    OtherUser other;  // another reader, also part-way
    OpenQuery(other.ds, asItStands);
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("111");
    ds.Post();
    // The second reader changes the second row, so the two saves cannot conflict over a value and
    // only the open reads could stand in their way.
    other.ds.Next();
    other.ds.Edit();
    other.ds.FieldByName("Phone").SetAsString("222");
    other.ds.Post();
    ds.Append();
    ds.FieldByName("CustCode").SetAsString("Z999");
    ds.Post();
    // The 1000 rows of the result plus the new one, although the rows had not all been read when
    // the dataset was opened.
    EXPECT_EQ(ds.RecNo(), 1001u);  // appended after every row of the result
    EXPECT_EQ(ds.RecordCount(), 1001u);
    EXPECT_EQ(Stored("R10001", "Phone"), "111");
    EXPECT_EQ(Stored("R10002", "Phone"), "222");
}

TEST_P(PostingTest, PostGoesThroughWhereAPendingReadWouldBlockWriters) {
    // A data source in SQLite's default journal, where an unfinished read locks out writers.
    const std::string journal =
        "Provider=MSDASQL.1;Persist Security Info=False;Data Source=AccountJournal;Initial Catalog=projectmanage";
    // Two connections are needed, because the lock in question is the one that a read on one
    // connection holds against a write on another. Both use the data source named here, whichever
    // backend the test runs for.
    db::TADOConnection first, second;
    first.SetConnectionString(journal);
    second.SetConnectionString(journal);
    first.Execute(u"DROP TABLE IF EXISTS Journal");
    first.Execute(u"CREATE TABLE Journal (Code VARCHAR(10) NOT NULL PRIMARY KEY, Visits INTEGER, Phone VARCHAR(20))");
    first.Execute(u"INSERT INTO Journal (Code, Visits) VALUES " + NumberedRows(u'J', 1000));
    db::TADODataSet a, b;
    a.SetConnection(&first);
    b.SetConnection(&second);
    // Ordered by no key: read as it stands, which would leave a read pending.
    OpenQuery(a, u"Select * From Journal Order By Visits");
    OpenQuery(b, u"Select * From Journal Order By Visits");
    ASSERT_FALSE(a.ReadsByKey());
    a.Edit();
    a.FieldByName("Phone").SetAsString("1");
    // Posted while b has its result open; b then posts below while a has its own open, so both
    // directions are covered.
    a.Post();
    b.Next();
    b.Edit();
    b.FieldByName("Phone").SetAsString("2");
    b.Post();
    OpenQuery(a, u"Select * From Journal Order By Visits");
    EXPECT_EQ(a.FieldByName("Phone").AsString(), "1");
    a.Next();
    EXPECT_EQ(a.FieldByName("Phone").AsString(), "2");
    // Both results are closed before the table goes, since SQLite will not drop a table that a
    // statement is still reading.
    a.Close();
    b.Close();
    first.Execute(u"DROP TABLE Journal");
}

TEST_P(PostingTest, LostConnectionIsReopenedOnTheNextPost) {
    if (Is("sqlite")) GTEST_SKIP() << "a file database has no link to lose";
    Seed();
    OpenQuery(ds);
    {
        // The server ends every session of ours, as a restart would.
        db::TADOConnection admin;
        admin.SetConnectionString(kConnectionString);
        if (Is("pg")) {
            // Leaves out its own session, which has to live long enough to end the others.
            admin.Execute(
                u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                u" WHERE pid <> pg_backend_pid() AND datname = current_database()");
        } else {
            db::TADODataSet sessions;
            sessions.SetConnection(&admin);
            OpenQuery(sessions,
                      u"SELECT ID FROM information_schema.PROCESSLIST"
                      u" WHERE DB = DATABASE() AND ID <> CONNECTION_ID()");
            // The ids are collected and the result closed before any session is ended, so the list
            // is not being read while its sessions disappear.
            std::vector<std::string> ids;
            for (; !sessions.Eof(); sessions.Next()) ids.push_back(sessions.Fields(0).AsString());
            sessions.Close();
            // With no session to end, the post below would run on a healthy link and the test
            // would pass without testing anything.
            ASSERT_FALSE(ids.empty());
            // From a link that the list does not hold; a session gone meanwhile is no matter.
            db::TADOConnection killer;
            killer.SetConnectionString(kConnectionString);
            for (const std::string& id : ids) {
                try {
                    // Widening char by char is enough here, because a session id consists of ASCII
                    // digits.
                    killer.Execute(u"KILL " + std::u16string(id.begin(), id.end()));
                } catch (const rtl::EDatabaseError&) {
                }
            }
        }
    }
    // The record was read before the link was lost. The edit works on that copy, and the post has
    // to open the connection again to save it.
    ds.Edit();
    ds.FieldByName("Phone").SetAsString("reconnected");
    ds.Post();
    EXPECT_EQ(Stored("A001", "Phone"), "reconnected");
    OpenQuery(ds);
    EXPECT_EQ(ds.FieldByName("Phone").AsString(), "reconnected");
}

TEST_P(PostingTest, TableWithoutKeyIsUpdatedByEveryColumn) {
    Exec(u"DROP TABLE IF EXISTS Visit");
    // With no primary key, the row to update can be told only by the values of its columns. Both
    // rows share A001, so the code alone would match two.
    Exec(u"CREATE TABLE Visit (CustCode VARCHAR(10), Note VARCHAR(20), Seen DATE)");
    Exec(u"INSERT INTO Visit VALUES ('A001', 'first', '2024-01-05')");
    // The NULL matters: in SQL, Seen = NULL is never true, so the update has to test for a missing
    // value in another way to find this row.
    Exec(u"INSERT INTO Visit VALUES ('A001', 'second', NULL)");
    OpenQuery(ds, u"Select * From Visit Order By Note");
    ds.Next();
    ds.Edit();
    ds.FieldByName("Note").SetAsString("changed");
    ds.Post();
    OpenQuery(ds, u"Select * From Visit Order By Note");
    // "changed" sorts before "first", so the edited row, second before, now comes first. The other
    // row keeping its note shows that only one row was updated.
    EXPECT_EQ(ds.FieldByName("Note").AsString(), "changed");
    ds.Next();
    EXPECT_EQ(ds.FieldByName("Note").AsString(), "first");
    ds.Close();
    Exec(u"DROP TABLE Visit");
}

// Without this the TEST_P bodies above would not run at all; BackendName supplies the name each
// run is listed under.
INSTANTIATE_TEST_SUITE_P(Backends, PostingTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace dbtest
