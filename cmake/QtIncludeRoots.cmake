# Qt's headers reach one another through the Qt include root (<QtCore/qglobal.h>), and every Qt
# target puts that whole root on the include path. A target that links Qt Core alone could then
# include <QtWidgets/QWidget> and fail only when it links, or not at all if the symbols come
# from elsewhere. trellowind_narrow_qt_include_roots(Core Gui ...) gives each named Qt target a
# root of its own in the build tree that holds its module's folder only, so a target sees the
# modules it links and no others: a widget include in the core fails to compile.
function(trellowind_narrow_qt_include_roots)
    set(qt_root "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}")
    if(NOT IS_DIRECTORY "${qt_root}/QtCore")
        message(FATAL_ERROR "Qt's include root was not found at ${qt_root}")
    endif()
    set(roots "${CMAKE_BINARY_DIR}/qt-include-roots")
    foreach(module IN LISTS ARGN)
        set(target Qt6::${module})
        get_target_property(aliased ${target} ALIASED_TARGET)
        if(aliased)
            set(target ${aliased})
        endif()
        set(module_root "${roots}/${module}")
        if(IS_DIRECTORY "${qt_root}/Qt${module}")
            file(MAKE_DIRECTORY "${module_root}")
            file(CREATE_LINK "${qt_root}/Qt${module}" "${module_root}/Qt${module}" SYMBOLIC)
        else()
            # Qt6::Platform carries the root without a module folder of its own; the modules
            # that link it bring their own roots.
            set(module_root "")
        endif()
        get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
        set(narrowed "")
        foreach(dir IN LISTS dirs)
            if(dir STREQUAL qt_root)
                if(module_root)
                    list(APPEND narrowed "${module_root}")
                endif()
            else()
                list(APPEND narrowed "${dir}")
            endif()
        endforeach()
        set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${narrowed}")
    endforeach()
endfunction()
