-- The history of every save the program makes to Customer: one row per field whose stored
-- value a save changed. Loads unchanged into SQLite, PostgreSQL and MariaDB, into a database
-- that has it already too (nothing is replaced). The program learns at start-up whether the
-- table is there; without it, it saves as before and keeps no history.
--
-- Values are the database's own text of the value (dates as 2024-01-05), as the program reads
-- them back after the save; NULL is an empty field, apart from an empty text.

CREATE TABLE IF NOT EXISTS CustomerHistory (
    ChangedAt  TIMESTAMP     NOT NULL,  -- the server's clock at the save, in UTC
    SaveNo     INTEGER       NOT NULL,  -- the save among this customer's saves (1, 2, ...)
    CustCode   VARCHAR(10)   NOT NULL,  -- the customer's code after the save
    FieldName  VARCHAR(64)   NOT NULL,  -- the field's name, as the database reports it
    OldValue   TEXT,                    -- before the save (NULL: empty)
    NewValue   TEXT,                    -- after the save (NULL: empty)
    SaveKind   VARCHAR(4)    NOT NULL,  -- 修改, 新增 or 還原
    Clerk      VARCHAR(64)   NOT NULL,  -- the desk's account the program ran under
    DbUser     VARCHAR(128),            -- the server's user for the link (NULL on SQLite)
    Desk       VARCHAR(255)  NOT NULL   -- the desk's host name
);
CREATE INDEX IF NOT EXISTS CustomerHistoryByCustomer ON CustomerHistory (CustCode, ChangedAt);
-- The next save's number is the customer's highest so far plus one: read from this index in
-- one step, however long the customer's history.
CREATE INDEX IF NOT EXISTS CustomerHistoryBySave ON CustomerHistory (CustCode, SaveNo);
