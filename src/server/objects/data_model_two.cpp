#include "server/objects/data_model_two.h"

namespace server {

schema_group data_model_two_group()
{
    return {
        "data_model_two",
        []() -> const std::vector<const adapters::table_def *> & {
            static const std::vector<const adapters::table_def *> tables = {};
            return tables;
        },
        []() -> const std::vector<server_object> & {
            static const std::vector<server_object> objects = {};
            return objects;
        },
    };
}

} // namespace server
