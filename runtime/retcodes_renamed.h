// Old names of return codes, kept only until the renaming codemod has run
// over every branch: code written before it still compiles.
#pragma once

constexpr int RC_PASSWORD_LENGTH     = RC_REQUEST_REFUSED;
constexpr int RC_SKIP_AND_DELETE     = RC_SKIP_DELETE_OR_ENV_UNSET;
constexpr int RC_OPT_ENV_UNSET       = RC_SKIP_DELETE_OR_ENV_UNSET;
constexpr int RC_OPT_OPTFILE         = RC_OPTFILE_OR_TCA_FORK;
constexpr int RC_TCA_FORK_FAILED     = RC_OPTFILE_OR_TCA_FORK;
constexpr int RC_ACCESS_DENIED_ROOT  = RC_ROOT_DECLINED_OR_WAIT;
constexpr int RC_QUERY_DECLINED      = RC_ROOT_DECLINED_OR_WAIT;
