// Where the customer records come from: the connection string and the query that the main
// form opens, and that the layout tools open to check a layout against the same fields.
#pragma once

namespace app {

inline constexpr const char* kCustomerConnectionString =
    "Provider=MSDASQL.1;Persist Security Info=False;Data Source=Account;Initial Catalog=projectmanage";
inline constexpr const char16_t* kCustomerQuery = u"Select * From Customer Order By CustCode ";
// The customer's key, the field the query orders by.
inline constexpr const char* kCustomerKeyField = "CustCode";

}  // namespace app
