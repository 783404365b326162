-- The demo Customer table; loads unchanged into SQLite and PostgreSQL.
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
