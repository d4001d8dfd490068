#include "server/objects/calendar.h"

namespace server {

schema_group calendar_group()
{
    return {
        "calendar",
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
