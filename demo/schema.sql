-- The demo Customer table and its history; loads unchanged into SQLite, PostgreSQL and MariaDB.
--
-- Identifiers stay unquoted: PostgreSQL then folds them to lower case (custcode, custname,
-- ...), which is why its layout names the bound controls in lower case.
-- VARCHAR sizes count characters, as PostgreSQL counts them: a Chinese character is one. The
-- program lets no longer text into a field (on SQLite too, which would store anything) and
-- never cuts what it stores.
-- No column name may contain "end" or a control kind word, even in lower case: the layout
-- reader looks for those words anywhere on a line.

CREATE TABLE Customer (
    CustCode   VARCHAR(10)  NOT NULL PRIMARY KEY,  -- C0001 ...
    CustName   VARCHAR(40),                        -- full registered name
    ShortName  VARCHAR(16),                        -- name used on lists and reports
    Contact    VARCHAR(20),                        -- contact person
    Phone      VARCHAR(20),
    Fax        VARCHAR(20),
    Address    VARCHAR(80),
    Category   VARCHAR(12),                        -- 製造業, 批發, 零售, 服務業
    StartDate  DATE,                               -- when the account was opened
    Remark     VARCHAR(200)
);

-- Every save the program makes, field by field (demo/history.sql adds it to a database that
-- lacks it; the README says what each column holds).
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
