import { profileInitial, type UserProfile } from './userProfile';

// The user's picture, or a circle with the initial of the user name when there is none.
export function Avatar({ profile, size }: { profile: UserProfile | null; size: number }) {
  const picture = profile?.picture_url;
  const style = { width: size, height: size, fontSize: Math.round(size * 0.45) };
  if (typeof picture === 'string' && picture !== '') {
    return <img className="avatar" src={picture} alt="" style={style} />;
  }
  return (
    <span className="avatar avatar-placeholder" style={style}>
      {profileInitial(profile)}
    </span>
  );
}
