-- The demo Customer table; loads unchanged into SQLite and PostgreSQL.
--
-- Identifiers stay unquoted: PostgreSQL then folds them to lower case (custcode, custname,
-- ...), which is why its layout names the bound controls in lower case.
-- VARCHAR sizes count bytes of Big5 text, the size the program cuts a text to before it
-- stores it: a Chinese character takes two of them.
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
