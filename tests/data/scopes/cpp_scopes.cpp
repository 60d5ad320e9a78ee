// cpp_scopes.cpp - C++ scopes: an anonymous namespace, a class's static
// member, a method's static, all under their mangled names.
namespace {
int hidden_count;

__attribute__((noinline)) int helper(int x)
{
    return x + hidden_count++;
}
}  // namespace

class Sensor {
public:
    static int instances;
    __attribute__((noinline)) int read(int raw);
    int bias = 0;
};

int Sensor::instances = 1;

int Sensor::read(int raw)
{
    static int reads;
    ++reads;
    return raw + bias + reads + helper(instances);
}

Sensor sensor;
int readings;

extern "C" int main()
{
    for (;;)
        readings += sensor.read(readings & 15);
}
