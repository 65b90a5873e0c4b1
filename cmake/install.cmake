# install rules and package files
