// Why a choice the core keeps could not be read or changed, under the choice.
export function ChoiceError({ error }: { error: string | null }) {
  if (error === null) return null;
  return (
    <div className="error-box choice-error" role="alert">
      {error}
    </div>
  );
}
