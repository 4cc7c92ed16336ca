# Settings of the maker's servers, kept in one place. Reserved example domains only.
set(VP_MAKER_DOMAIN "vantiro.example" CACHE STRING "Domain of the maker's own servers")
set(VP_LEGACY_HOST "pos.kelvari.example" CACHE STRING "Legacy host of the maker")
set(VP_DEFAULT_SERVER "https://cloud.vantiro.example" CACHE STRING "Default cloud server")
# "{code}" is replaced by the normalised chain code.
set(VP_CHAIN_ADDRESS "https://{code}.vantiro.example" CACHE STRING "Form of a chain's server address")
# Chain-code aliases as "from=to;from=to".
set(VP_CHAIN_ALIASES "vantiro=demo;kelvari=demo" CACHE STRING "Chain-code alias table")
set(VP_APP_VERSION "6.2.125")
set(VP_APP_VERSION_FULL "6.2.125+126")
set(VP_ORG_NAME "POS")
set(VP_PRODUCT_NAME "POS_Mabrel")
# The Linux installer command for a downloaded update, as "program;argument;...": the package
# file is appended as its last argument.
set(VP_LINUX_INSTALLER "pkexec;/usr/bin/dpkg;-i" CACHE STRING "Installer command of a downloaded update on Linux")
