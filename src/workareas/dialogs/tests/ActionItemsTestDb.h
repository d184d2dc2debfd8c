#pragma once
// A MariaDB database of one test with every table, the program's store over it and the English texts, for
// the action-item tests.

#include "core/MultiLang.h"
#include "management/tests/MgmtTestSupport.h"
#include "tables/RegisterTableEntities.h"
#include "workareas/dialogs/ActionItemsEditor.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct ActionItemsTestDb {
    mgmttest::SeededDatabase db;
    CDBStore store;
    explicit ActionItemsTestDb(const zemtest::MariaDbService& maria) : db(maria) {}
    bool Open(const zemtest::MariaDbService& maria)
    {
        static std::once_flag once;
        std::call_once(once, [] {
            RegisterTableEntities();
            CMultiLang::GetInstance().LoadTextFile(ZEM_LANGUAGE_DIR, "ZEM", CMultiLang::kMainTable,
                                                   CMultiLang::kLanguageEnglish);
        });
        return db.Open() &&
               store.Open(maria.user, maria.password, maria.address.host, maria.address.port, "MARIADB", db.Name());
    }
    IDataStore& Client() { return store.GetClientDataStore(); }
    void Add(int key, int category, int order, const std::string& value)
    {
        db.Insert("TBL_ListItems", {{"ListItemID", std::to_string(key)}, {"CategoryID", std::to_string(category)},
                                    {"ItemOrder", std::to_string(order)}, {"ItemValue", value}});
    }
    // key -> "category:order:value", as the database holds them.
    std::map<int32_t, std::string> Rows()
    {
        Client().UnloadEntityList("TBL_ListItems");
        Client().LoadEntityList("TBL_ListItems");
        std::map<int32_t, std::string> rows;
        for (const auto& [key, entity] : Client().GetEntityList("TBL_ListItems")) {
            auto row = std::dynamic_pointer_cast<CTBLListItems>(entity);
            rows[key] = std::to_string(row->GetCategoryID()) + ":" + std::to_string(row->GetItemOrder()) + ":" +
                        row->GetItemValue();
        }
        return rows;
    }
    // The texts of the action items in their order.
    std::vector<std::string> Stored()
    {
        CActionItemsEditor reader(Client());
        reader.Load();
        std::vector<std::string> texts;
        for (size_t i = 0; i < reader.Count(); ++i) {
            texts.push_back(reader.Text(i));
        }
        return texts;
    }
};
