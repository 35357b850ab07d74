# Compiler flags shared by every target of the project.
#
# Every formula is evaluated with one rounding after each operation, in the order
# the code writes it: no fused multiply-add, no reassociation. -ffp-contract=off
# forbids the contraction; nothing here may turn on fast-math or its parts that
# change values.

add_compile_options(-ffp-contract=off -Wall -Wextra -Wpedantic)

if(KURVALIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# The fit's vector loop is compiled twice, for AVX2 and for any x86-64, and the processor
# picks one at start-up. OFF compiles only the second, so that a test run on an AVX2
# machine checks it too; the values are the same either way.
option(KURVALIN_VECTOR_CLONES "Compile the fit's vector loop for AVX2 besides the default" ON)
